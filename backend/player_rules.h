#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

namespace queldrax {

// "mm:ss", or "h:mm:ss" from an hour on; each field at least two digits, hours as many as needed.
QString format_player_time(std::int64_t milliseconds);

// "1.25x" as a playback rate: every "x" removed, trimmed, read as a decimal number (1.0 when
// unreadable), clamped to 0.25 ... 3.0.
double parse_playback_rate(const QString& text);

// Where Prev (step < 0) or Next (step >= 0) goes in the player queue from the current view row:
// the queue place to play, or nothing at either end without looping. A current row outside the
// queue counts as its first place for Next and its last for Prev.
enum class QueueEnd { None, PastEnd, BeforeStart };
struct QueueStep {
    int place = -1; // index into the queue; -1 when stopped at an end
    QueueEnd end = QueueEnd::None;
};
QueueStep adjacent_queue_place(const QList<int>& queue, int current_row, int step, bool loop);

// The file stem of a snapshot of a channel: letters, numbers (any script), "-" and "_" kept,
// everything else "_", "_" trimmed at both ends; "player_snapshot" when nothing is left.
QString snapshot_stem(const QString& name);

} // namespace queldrax
