#pragma once

#include <cstddef>
#include <memory>

namespace queldrax {

namespace detail {

// Blocks of 32 bytes for the small headers every JSON text, object and array allocates. The
// general heap spends 48 bytes on each 32-byte text header, and a workset holds ten of them per
// record: a million-row list saves about 150 MB and the page faults that come with them.
inline constexpr std::size_t SMALL_BLOCK_BYTES = 32;

// Thread-safe; a block may be freed on another thread than the one that took it.
void* small_block_allocate();
void small_block_free(void* block) noexcept;

} // namespace detail

// The allocator of the JSON values: single objects of 17 to 32 bytes come from the block pool,
// everything else from the general heap.
template <typename T> struct JsonAllocator {
    using value_type = T;

    JsonAllocator() noexcept = default;
    template <typename U> JsonAllocator(const JsonAllocator<U>&) noexcept {}

    static constexpr bool pooled = sizeof(T) > 16 && sizeof(T) <= detail::SMALL_BLOCK_BYTES &&
                                   alignof(T) <= alignof(std::max_align_t);

    T* allocate(std::size_t count) {
        if constexpr (pooled)
            if (count == 1)
                return static_cast<T*>(detail::small_block_allocate());
        return std::allocator<T>().allocate(count);
    }

    void deallocate(T* pointer, std::size_t count) noexcept {
        if constexpr (pooled)
            if (count == 1) {
                detail::small_block_free(pointer);
                return;
            }
        std::allocator<T>().deallocate(pointer, count);
    }

    template <typename U> bool operator==(const JsonAllocator<U>&) const noexcept { return true; }
};

} // namespace queldrax
