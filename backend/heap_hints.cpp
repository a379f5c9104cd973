#include "heap_hints.h"

#include <cstdlib> // defines __GLIBC__ where it applies

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace queldrax {

#if defined(__linux__) && defined(__GLIBC__)

namespace {

constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t(2) << 20;
constexpr int GROWTH_STEP = 64 << 20;

} // namespace

void advise_heap_growth() {
    // Only the GUI thread builds worksets; the state needs no lock.
    static std::uintptr_t advised_end = 0;
    if (advised_end == 0) {
        mallopt(M_TOP_PAD, GROWTH_STEP);
        advised_end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    }
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (end <= advised_end)
        return;
    // Whole huge pages only: the partly used page at the old end stays as it is.
    const std::uintptr_t begin = (advised_end + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    advised_end = end;
}

void advise_huge_pages(void* begin, std::size_t size) {
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t last = (start + size) & ~(HUGE_PAGE - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void release_pages(void* begin, std::size_t size) {
    madvise(begin, size, MADV_DONTNEED);
}

#else

void advise_heap_growth() {}
void advise_huge_pages(void*, std::size_t) {}
void release_pages(void*, std::size_t) {}

#endif

} // namespace queldrax
