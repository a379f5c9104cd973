#pragma once

#include "channel.h"
#include "playlist_header.h"
#include "recipe.h"

#include <QString>

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>

namespace queldrax {

// The workset as one undo level keeps it: rows, header and source, and the recipe being
// recorded then (an undone step takes its rules back out of the file).
struct WorksetState {
    WorksetSnapshot rows;
    OptionalHeader header;
    QString path;
    QString path_text;
    std::shared_ptr<const Recipe> recipe = nullptr;
    QString recipe_path = QString();
};

// Undo levels and the levels undone since the last change, for redo. Levels share the data of
// the records they keep and the chunks of rows that did not change between them; what each holds
// alone is its new chunks and the data that left the workset after it was taken (the window
// reports it with every call), so that their memory is bounded by the workset's.
class UndoHistory {
public:
    static constexpr std::size_t MAX_LEVELS = 20;

    // Takes a level before a change; the levels undone are forgotten. The oldest levels go
    // while there are more than MAX_LEVELS or they hold more than `budget` bytes, but the newest
    // always stays. Gives how many went.
    int push(WorksetState state, std::size_t released_bytes, std::size_t budget);
    // One step back: `current` is kept for redo, the newest level comes out. Nothing when there
    // is no level.
    std::optional<WorksetState> undo(WorksetState current, std::size_t released_bytes);
    // One step forward again: `current` becomes an undo level, the newest undone level comes out.
    std::optional<WorksetState> redo(WorksetState current, std::size_t released_bytes);
    void clear();

    bool empty() const { return levels.empty(); }
    std::size_t size() const { return levels.size(); }
    std::size_t redo_size() const { return undone.size(); }
    const WorksetState* newest() const { return levels.empty() ? nullptr : &levels.back().state; }
    // What all levels hold, as far as it is known.
    std::size_t held_bytes() const;

private:
    struct Level {
        WorksetState state;
        std::size_t released = 0; // the records' data that left the workset after it was taken
    };
    // The data that left the workset since the last call is held by the level taken last.
    void credit(std::size_t released_bytes);
    // The newest level of `from` comes out; `current` goes onto `to`.
    std::optional<WorksetState> step(std::deque<Level>& from, std::deque<Level>& to, WorksetState current,
                                     std::size_t released_bytes);

    // Both keep their elements in place as they grow and shrink at the ends.
    std::deque<Level> levels; // oldest first
    std::deque<Level> undone; // the last undone last
    Level* taken_last = nullptr;
};

} // namespace queldrax
