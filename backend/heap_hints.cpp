#include "heap_hints.h"

#include <cstdlib> // defines __GLIBC__ where it applies

// QUELDRAX_PLAIN_HEAP (a build option) leaves the heap to the allocator's defaults, for runs
// that measure what the hints bring.
#if defined(__linux__) && defined(__GLIBC__) && !defined(QUELDRAX_PLAIN_HEAP)
#define QUELDRAX_HEAP_HINTS 1
#endif

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>
#endif

namespace queldrax {

#ifdef QUELDRAX_HEAP_HINTS

namespace {

constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t(2) << 20;
constexpr int GROWTH_STEP = 64 << 20;
// glibc's heaps for threads other than the first are mappings of this size, aligned to it.
constexpr std::uintptr_t THREAD_HEAP_BYTES = std::uintptr_t(64) << 20;
constexpr unsigned CALLS_PER_LOOK = 64;

std::mutex heap_mutex;
std::uintptr_t advised_end = 0; // of the main heap, which grows by sbrk
std::vector<std::uintptr_t> advised_thread_heaps;

// The main heap lies between the program's end and the break.
extern "C" char end;

void advise_main_heap(std::uintptr_t brk_end) {
    if (brk_end <= advised_end)
        return;
    // Whole huge pages only: the partly used page at the old end stays as it is.
    const std::uintptr_t begin = (advised_end + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    if (brk_end > begin)
        madvise(reinterpret_cast<void*>(begin), brk_end - begin, MADV_HUGEPAGE);
    advised_end = brk_end;
}

// Under heap_mutex.
void set_growth_step() {
    if (advised_end != 0)
        return;
    // Also the size a thread's heap is made writable with at once, so that huge pages can back it.
    mallopt(M_TOP_PAD, GROWTH_STEP);
    advised_end = reinterpret_cast<std::uintptr_t>(sbrk(0));
}

} // namespace

void prepare_heap_growth() {
    const std::lock_guard lock(heap_mutex);
    set_growth_step();
}

void advise_heap_growth() {
    // A look costs a small allocation: one in a while is enough for heaps that grow in 64 MiB steps.
    thread_local unsigned calls = 0;
    if (calls++ % CALLS_PER_LOOK != 0)
        return;
    const std::lock_guard lock(heap_mutex);
    set_growth_step();
    // Where this thread's allocations come from now: the main heap, or a heap of its own.
    void* probe = std::malloc(1);
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    const auto brk_end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (at >= reinterpret_cast<std::uintptr_t>(&end) && at < brk_end) {
        advise_main_heap(brk_end);
        return;
    }
    const std::uintptr_t heap = at & ~(THREAD_HEAP_BYTES - 1);
    if (std::find(advised_thread_heaps.begin(), advised_thread_heaps.end(), heap) !=
        advised_thread_heaps.end())
        return;
    // The whole mapping, also the part not yet in use: the hint holds as the heap grows into it.
    madvise(reinterpret_cast<void*>(heap), THREAD_HEAP_BYTES, MADV_HUGEPAGE);
    advised_thread_heaps.push_back(heap);
}

void advise_huge_pages(void* begin, std::size_t size) {
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t last = (start + size) & ~(HUGE_PAGE - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

#else

void prepare_heap_growth() {}
void advise_heap_growth() {}
void advise_huge_pages(void*, std::size_t) {}

#endif

// Not a hint: memory given back, also on a plain heap.
#if defined(__linux__) && defined(__GLIBC__)
void release_pages(void* begin, std::size_t size) {
    madvise(begin, size, MADV_DONTNEED);
}
#else
void release_pages(void*, std::size_t) {}
#endif

} // namespace queldrax
