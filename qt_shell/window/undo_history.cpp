#include "window/undo_history.h"

namespace queldrax {

void UndoHistory::credit(std::size_t released_bytes) {
    if (taken_last)
        taken_last->cost += released_bytes;
}

int UndoHistory::push(WorksetState state, std::size_t released_bytes, std::size_t budget) {
    credit(released_bytes);
    undone.clear();
    const std::size_t cost = state.rows.own_bytes();
    levels.push_back({std::move(state), cost});
    int dropped = 0;
    while (levels.size() > MAX_LEVELS || (levels.size() > 1 && held_bytes() > budget)) {
        levels.pop_front();
        ++dropped;
    }
    taken_last = &levels.back();
    return dropped;
}

std::optional<WorksetState> UndoHistory::step(std::deque<Level>& from, std::deque<Level>& to, WorksetState current,
                                              std::size_t released_bytes) {
    credit(released_bytes);
    if (from.empty())
        return std::nullopt;
    WorksetState state = std::move(from.back().state);
    from.pop_back();
    const std::size_t cost = current.rows.own_bytes();
    to.push_back({std::move(current), cost});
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
    std::size_t total = 0;
    for (const Level& level : levels)
        total += level.cost;
    for (const Level& level : undone)
        total += level.cost;
    return total;
}

} // namespace queldrax
