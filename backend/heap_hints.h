#pragma once

#include <cstddef>

namespace queldrax {

// Building a large workset fills hundreds of megabytes of fresh heap, and on Linux every 4 KiB
// page of it costs a page fault, which dominates the load time on virtual machines. Loops that
// build many records call this now and then, on any thread: it makes the heap grow in large
// steps and marks each new stretch of the calling thread's heap for transparent huge pages
// before it is touched. Cheap; a no-op on other systems.
void advise_heap_growth();
// The large steps from now on, also for the first heap of a thread started after the call, which
// the first call of advise_heap_growth on that thread would come too late for.
void prepare_heap_growth();

// Marks a large buffer that is about to be filled for transparent huge pages (its whole pages
// only). A no-op on other systems.
void advise_huge_pages(void* begin, std::size_t size);

// Gives the memory of a stretch of whole pages inside a buffer back to the system; it reads as
// zeros afterwards and stays the buffer's to free. A no-op on other systems.
void release_pages(void* begin, std::size_t size);

} // namespace queldrax
