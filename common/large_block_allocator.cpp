#include "common/large_block_allocator.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace selkora {
namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

} // namespace

void* allocate_large_block(std::size_t bytes) {
    // Small blocks come from malloc as usual; every block is released with free.
    if (bytes < HUGE_PAGE) {
        if (void* block = std::malloc(bytes == 0 ? 1 : bytes))
            return block;
        throw std::bad_alloc();
    }
    const std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* block = std::aligned_alloc(HUGE_PAGE, rounded);
    if (!block)
        throw std::bad_alloc();
    // Advice only: without huge pages the block works the same.
    ::madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

void free_large_block(void* block) noexcept {
    std::free(block);
}

} // namespace selkora
