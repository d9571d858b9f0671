#pragma once
/* Tracked allocation: every block carries a tag "<file>-<line>" and a header (raw start, size)
   in front of its user area; a ring of the last 10000 live blocks and the counts are reported
   when the process exits. Safe from several threads; freeing a block twice logs and releases
   nothing the second time. */

#include <cstddef>

namespace HB_STD
{

void* trackedMalloc(size_t size, size_t alignment, const char* file, int line);
// A zeroed block. Large ones come as fresh zero pages that the system maps when first touched:
// delay lines and voice memory that a patch never uses cost no time and no memory.
void* trackedCalloc(size_t size, size_t alignment, const char* file, int line);
void trackedFree(void* block, const char* file, int line);
// Has the system map every page of a block now, its bytes unchanged: memory that the render
// touches first (delay lines it clears) is made ready on the main thread, not at the first block.
void touchPages(void* block, size_t size) noexcept;

// Frees a tracked block held in a std::unique_ptr.
struct TrackedDeleter
{
    void operator()(void* block) const noexcept { trackedFree(block, __FILE__, __LINE__); }
};

// The size that was asked for when the block was made.
size_t trackedSize(const void* block);

} // namespace HB_STD

#define HB_MALLOC(size) ::HB_STD::trackedMalloc((size), 16, __FILE__, __LINE__)
#define HB_FREE(block) ::HB_STD::trackedFree((block), __FILE__, __LINE__)
