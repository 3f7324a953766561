#pragma once
// An allocator for arrays of hundreds of megabytes, such as the spectra of a whole recording.
// Blocks from 2 MiB up are aligned to 2 MiB and the kernel is asked to back them with huge
// pages: their first use then costs one page fault per 2 MiB instead of one per 4 KiB, which on
// virtual machines made the faults cost more than decoding the values written into them.
#include <cstddef>

namespace selkora {

void* allocate_large_block(std::size_t bytes);
void free_large_block(void* block) noexcept;

template <typename T> struct LargeBlockAllocator {
    using value_type = T;

    LargeBlockAllocator() = default;
    template <typename U> LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(allocate_large_block(n * sizeof(T))); }
    void deallocate(T* block, std::size_t) noexcept { free_large_block(block); }

    template <typename U> bool operator==(const LargeBlockAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace selkora
