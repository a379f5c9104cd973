#include "io/file_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace queldrax {

namespace {

WriteResult failure(const QString& path, const QString& reason) {
    return {QStringLiteral("Cannot write \"%1\": %2").arg(path, reason)};
}

// Why a write failed. A short write (the disk filled while the file was written) sets no error of
// its own and reads "Unknown error": writing on to the temporary file, which is dropped anyway,
// gives the system's reason.
QString write_failure_reason(QSaveFile& file) {
    const QString reason = file.errorString();
    const int fd = file.handle();
    if (fd < 0 || (!reason.isEmpty() && reason != QLatin1String("Unknown error")))
        return reason;
    static const char zeros[65536] = {};
    for (int attempt = 0; attempt < 64; ++attempt) {
        const ssize_t wrote = ::write(fd, zeros, sizeof zeros);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return QString::fromLocal8Bit(std::strerror(errno));
        }
        if (wrote == 0)
            break;
    }
    return reason;
}

} // namespace

WriteResult write_file_atomically(const QString& path, std::string_view bytes, FileMode mode) {
    return write_file_atomically(
        path, [bytes](const ChunkSink& sink) { sink(bytes); }, mode);
}

WriteResult write_file_atomically(const QString& path, const std::function<void(const ChunkSink&)>& produce,
                                  FileMode mode, FileAccess access, FileLinks links) {
    if (links == FileLinks::Refuse) {
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode))
            return failure(path, QStringLiteral("it is a symbolic link."));
    }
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
            reason = write_failure_reason(file);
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
        reason = write_failure_reason(file);
        file.cancelWriting();
        return failure(path, reason);
    }
    if (!file.commit())
        return failure(path, file.errorString());
    return {};
}

} // namespace queldrax
