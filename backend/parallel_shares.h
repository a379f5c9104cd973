#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace queldrax {

// Runs `work(begin, end)` over shares of `count` items on every core (one share below 20,000,
// where starting threads costs more than it saves). The shares are in order and cover every item.
inline void for_each_share(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work) {
    const std::size_t workers =
        count < 20'000 ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16);
    std::vector<std::thread> threads;
    for (std::size_t part = 1; part < workers; ++part)
        threads.emplace_back(work, count * part / workers, count * (part + 1) / workers);
    work(0, count / workers);
    for (std::thread& thread : threads)
        thread.join();
}

// Runs `work(begin, end, out)` over shares of `count` items on every core and joins the shares'
// outputs in order.
template <typename Out>
std::vector<Out> in_shares(std::size_t count,
                           const std::function<void(std::size_t, std::size_t, std::vector<Out>&)>& work) {
    std::mutex mutex;
    std::vector<std::pair<std::size_t, std::vector<Out>>> parts; // by the share's first item
    for_each_share(count, [&](std::size_t begin, std::size_t end) {
        std::vector<Out> out;
        work(begin, end, out);
        const std::lock_guard lock(mutex);
        parts.emplace_back(begin, std::move(out));
    });
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Out> joined;
    for (auto& part : parts)
        joined.insert(joined.end(), std::make_move_iterator(part.second.begin()),
                      std::make_move_iterator(part.second.end()));
    return joined;
}

} // namespace queldrax
