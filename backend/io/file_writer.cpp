#include "file_writer.h"

#include <QFileInfo>
#include <QSaveFile>

namespace queldrax {

namespace {

WriteResult failure(const QString& path, const QString& reason) {
    return {QStringLiteral("Cannot write \"%1\": %2").arg(path, reason)};
}

} // namespace

WriteResult write_file_atomically(const QString& path, std::string_view bytes, FileMode mode) {
    return write_file_atomically(
        path, [bytes](const ChunkSink& sink) { sink(bytes); }, mode);
}

WriteResult write_file_atomically(const QString& path, const std::function<void(const ChunkSink&)>& produce,
                                  FileMode mode, FileAccess access) {
    if (QFileInfo(path).isDir())
        return failure(path, QStringLiteral("it is a folder."));
    QSaveFile file(path);
    QIODevice::OpenMode flags = QIODevice::WriteOnly;
    if (mode == FileMode::Text)
        flags |= QIODevice::Text;
    if (!file.open(flags))
        return failure(path, file.errorString());
    // Set on the temporary file before a byte is written; the rename keeps it.
    if (access == FileAccess::OwnerOnly &&
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failure(path, reason);
    }
    QString reason;
    produce([&file, &reason](std::string_view piece) {
        if (!reason.isEmpty())
            return false;
        const auto size = static_cast<qint64>(piece.size());
        if (file.write(piece.data(), size) != size) {
            reason = file.errorString();
            return false;
        }
        return true;
    });
    if (!reason.isEmpty()) {
        file.cancelWriting();
        return failure(path, reason);
    }
    // Flushed here, not inside commit(): commit's own close forgets why the flush failed, and a
    // full disk would be reported as "Unknown error".
    if (!file.flush()) {
        reason = file.errorString();
        file.cancelWriting();
        return failure(path, reason);
    }
    if (!file.commit())
        return failure(path, file.errorString());
    return {};
}

} // namespace queldrax
