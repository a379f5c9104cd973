#pragma once

#include <QString>

#include <functional>
#include <string_view>

namespace queldrax {

struct WriteResult {
    QString error; // empty when the file was written; otherwise names the path and the reason
    bool ok() const { return error.isEmpty(); }
};

enum class FileMode { Text, Binary };
// Who may read the file: as the system's defaults give it, or its owner only.
enum class FileAccess { Default, OwnerOnly };
// A target that is a symbolic link: written through (the link's target is replaced), or refused.
enum class FileLinks { Follow, Refuse };

// Writes the whole file or nothing: the bytes go to a temporary file that replaces the target
// only once complete, so a failed write leaves any earlier file untouched. Text mode writes
// the platform's line ends.
[[nodiscard]] WriteResult write_file_atomically(const QString& path, std::string_view bytes,
                                                FileMode mode = FileMode::Text);

// The same for content made in pieces: `produce` hands each piece to the sink, which gives false
// once writing has failed (the producer may stop then). Large files never exist whole in memory.
using ChunkSink = std::function<bool(std::string_view)>;
[[nodiscard]] WriteResult write_file_atomically(const QString& path,
                                                const std::function<void(const ChunkSink&)>& produce,
                                                FileMode mode = FileMode::Text,
                                                FileAccess access = FileAccess::Default,
                                                FileLinks links = FileLinks::Follow);

} // namespace queldrax
