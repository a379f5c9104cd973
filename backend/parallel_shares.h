#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <thread>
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

} // namespace queldrax
