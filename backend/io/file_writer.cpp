#include "io/file_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

// An output that is a character device (/dev/null, a terminal) or a named pipe cannot be
// replaced: it is written straight into. Opened without blocking, so that a pipe nobody reads is
// refused at once instead of waited on; then written as any file is.
WriteResult write_into_stream(const QString& path, const std::function<void(const ChunkSink&)>& produce,
                              bool fifo) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (fifo && errno == ENXIO)
            return failure(path, QStringLiteral("nothing is reading from %1.").arg(path));
        return failure(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    QString reason;
    produce([fd, &reason](std::string_view piece) {
        if (!reason.isEmpty())
            return false;
        while (!piece.empty()) {
            const ssize_t wrote = ::write(fd, piece.data(), piece.size());
            if (wrote < 0) {
                if (errno == EINTR)
                    continue;
                reason = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            piece.remove_prefix(static_cast<std::size_t>(wrote));
        }
        return true;
    });
    if (::close(fd) != 0 && reason.isEmpty() && errno != EINTR)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    if (!reason.isEmpty())
        return failure(path, reason);
    return {};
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
    // What the path names now, links followed: only a regular file (or nothing) is replaced.
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) == 0) {
        if (S_ISDIR(target.st_mode))
            return failure(path, QStringLiteral("it is a folder."));
        if (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode))
            return write_into_stream(path, produce, S_ISFIFO(target.st_mode));
        if (S_ISSOCK(target.st_mode))
            return failure(path, QStringLiteral("it is a socket."));
        if (S_ISBLK(target.st_mode))
            return failure(path, QStringLiteral("it is a block device."));
    }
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
