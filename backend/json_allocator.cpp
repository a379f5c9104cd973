#include "json_allocator.h"

#include <mutex>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELDRAX_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUELDRAX_ASAN 1
#endif

#ifdef QUELDRAX_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(block) ASAN_POISON_MEMORY_REGION((block), SMALL_BLOCK_BYTES)
#define UNPOISON(block) ASAN_UNPOISON_MEMORY_REGION((block), SMALL_BLOCK_BYTES)
#else
#define POISON(block) ((void)0)
#define UNPOISON(block) ((void)0)
#endif

namespace queldrax::detail {

namespace {

struct FreeBlock {
    FreeBlock* next;
};

// Blocks are carved from chunks of 64 KiB that are never given back: freed blocks wait for reuse.
// Chunks this size come from the main heap, whose growth the record-building loops already mark
// for transparent huge pages.
constexpr std::size_t CHUNK_BYTES = std::size_t(64) << 10;

struct Chunk {
    Chunk* next;
};

std::mutex shared_mutex;
FreeBlock* shared_free = nullptr; // blocks left by threads that ended
Chunk* chunks = nullptr;          // every chunk, so that leak checkers see them reachable

// Under the lock: a new chunk's blocks, less its header block.
void new_chunk(char*& begin, char*& end) {
    auto* chunk = static_cast<Chunk*>(::operator new(CHUNK_BYTES, std::align_val_t(64)));
    chunk->next = chunks;
    chunks = chunk;
    begin = reinterpret_cast<char*>(chunk) + SMALL_BLOCK_BYTES;
    end = reinterpret_cast<char*>(chunk) + CHUNK_BYTES;
#ifdef QUELDRAX_ASAN
    ASAN_POISON_MEMORY_REGION(begin, static_cast<std::size_t>(end - begin));
#endif
}

void push(FreeBlock*& list, void* block) {
    auto* free_block = static_cast<FreeBlock*>(block);
    free_block->next = list;
    list = free_block;
    POISON(block);
}

void* pop(FreeBlock*& list) {
    FreeBlock* block = list;
    UNPOISON(block);
    list = block->next;
    return block;
}

struct LocalPool {
    FreeBlock* free = nullptr;
    char* carve = nullptr; // the untouched rest of this thread's chunk
    char* carve_end = nullptr;

    void* take() {
        if (free)
            return pop(free);
        if (carve == carve_end) {
            const std::lock_guard lock(shared_mutex);
            if (shared_free) {
                free = shared_free;
                shared_free = nullptr;
                return pop(free);
            }
            new_chunk(carve, carve_end);
        }
        void* block = carve;
        carve += SMALL_BLOCK_BYTES;
        UNPOISON(block);
        return block;
    }

    // A thread that ends hands its blocks to the others.
    ~LocalPool();
};

thread_local constinit bool local_gone = false;
thread_local LocalPool local;

LocalPool::~LocalPool() {
    const std::lock_guard lock(shared_mutex);
    while (free) {
        FreeBlock* block = free;
        UNPOISON(block);
        free = block->next;
        push(shared_free, block);
    }
    for (; carve != carve_end; carve += SMALL_BLOCK_BYTES) {
        UNPOISON(carve);
        push(shared_free, carve);
    }
    local_gone = true;
}

} // namespace

void* small_block_allocate() {
    if (local_gone) {
        // A value made while this thread's own state is being torn down.
        const std::lock_guard lock(shared_mutex);
        if (shared_free)
            return pop(shared_free);
        char* begin = nullptr;
        char* end = nullptr;
        new_chunk(begin, end);
        for (char* block = begin + SMALL_BLOCK_BYTES; block != end; block += SMALL_BLOCK_BYTES) {
            UNPOISON(block);
            push(shared_free, block);
        }
        UNPOISON(begin);
        return begin;
    }
    return local.take();
}

void small_block_free(void* block) noexcept {
    if (!block)
        return;
    if (local_gone) {
        const std::lock_guard lock(shared_mutex);
        push(shared_free, block);
        return;
    }
    push(local.free, block);
}

} // namespace queldrax::detail
