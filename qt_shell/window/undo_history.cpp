/*
 * Keeps worksets on two stacks, one to step back through and one to step forward again, and bounds
 * what they hold. A change pushes a level and empties the forward stack; a step takes the newest
 * level off one stack and puts the given current state on the other. Push and step first credit
 * the bytes released meanwhile to the level taken last, which may sit on either stack.
 */
#include "window/undo_history.h"

#include <unordered_set>

namespace queldrax {

void UndoHistory::credit(std::size_t released_bytes) {
    if (taken_last)
        taken_last->released += released_bytes;
}

int UndoHistory::push(WorksetState state, std::size_t released_bytes, std::size_t budget) {
    // Must come before the clear: after an undo the level taken last sits in `undone`, and the
    // pointer would dangle.
    credit(released_bytes);
    undone.clear();
    levels.push_back({std::move(state), 0});
    int dropped = 0;
    // A 21st level drops one; a lone level over the budget stays.
    while (levels.size() > MAX_LEVELS || (levels.size() > 1 && held_bytes() > budget)) {
        levels.pop_front();
        ++dropped;
    }
    taken_last = &levels.back();
    return dropped;
}

std::optional<WorksetState> UndoHistory::step(std::deque<Level>& from, std::deque<Level>& to,
                                              WorksetState current, std::size_t released_bytes) {
    credit(released_bytes);
    if (from.empty())
        return std::nullopt;
    WorksetState state = std::move(from.back().state);
    from.pop_back();
    to.push_back({std::move(current), 0});
    taken_last = &to.back();
    return state;
}

std::optional<WorksetState> UndoHistory::undo(WorksetState current, std::size_t released_bytes) {
    return step(levels, undone, std::move(current), released_bytes);
}

std::optional<WorksetState> UndoHistory::redo(WorksetState current, std::size_t released_bytes) {
    return step(undone, levels, std::move(current), released_bytes);
}

void UndoHistory::clear() {
    levels.clear();
    undone.clear();
    taken_last = nullptr;
}

std::size_t UndoHistory::held_bytes() const {
    // Chunks that levels share count once.
    std::unordered_set<const void*> seen;
    std::size_t total = 0;
    for (const std::deque<Level>* side : {&levels, &undone})
        for (const Level& level : *side)
            total += level.state.rows.bytes_not_in(seen) + level.released;
    return total;
}

} // namespace queldrax
