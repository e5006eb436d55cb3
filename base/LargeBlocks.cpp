/*
 * Grows a byte block through two kinds of memory, malloc below 2 MiB and huge-page-aligned
 * mappings from there up. Extend falls to Grow, which picks the new capacity, and Reserve rounds
 * it and moves the bytes. The stored capacity alone tells which kind a block is, so it must stay
 * the rounded value that was allocated.
 */
#include "base/LargeBlocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <sys/mman.h>
#include <utility>

namespace {

constexpr size_t kHugePageSize = size_t(2) << 20;
constexpr size_t kPageSize = 4096;

void AdviseHugePages(void* block, size_t size)
{
#ifdef MADV_HUGEPAGE
    ::madvise(block, size, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

bool IsMapped(size_t capacity) { return capacity >= kHugePageSize; }

// Small blocks come from malloc, large ones are mappings of their own in
// whole huge pages.
size_t RoundedCapacity(size_t capacity)
{
    if (!IsMapped(capacity)) return capacity;
    // Leaves room for the rounding below and for Map's slack, so neither sum wraps.
    if (capacity > SIZE_MAX - 2 * kHugePageSize) throw std::bad_alloc();
    return (capacity + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
}

// A fresh mapping of `capacity` bytes (whole huge pages) on a huge-page
// boundary, so that huge pages can cover all of it, with the advice.
uint8_t* Map(size_t capacity)
{
    const size_t slack = kHugePageSize;
    void* mapped = ::mmap(nullptr, capacity + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = uintptr_t(mapped);
    // With 4 MiB asked and a start at 3 MiB, aligned is 4 MiB, and the 1 MiB before it and the 1
    // MiB past 8 MiB are given back.
    const uintptr_t aligned = (start + kHugePageSize - 1) & ~uintptr_t(kHugePageSize - 1);
    if (aligned > start) ::munmap(mapped, aligned - start);
    if (start + slack > aligned) ::munmap(reinterpret_cast<void*>(aligned + capacity), start + slack - aligned);
    AdviseHugePages(reinterpret_cast<void*>(aligned), capacity);
    return reinterpret_cast<uint8_t*>(aligned);
}

void Release(uint8_t* data, size_t capacity)
{
    if (IsMapped(capacity)) ::munmap(data, capacity);
    else std::free(data);
}

}  // namespace

TLargeBlock::TLargeBlock(TLargeBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0))
{
}

TLargeBlock& TLargeBlock::operator=(TLargeBlock&& other) noexcept
{
    if (this != &other) {
        if (data_) Release(data_, capacity_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

TLargeBlock::~TLargeBlock()
{
    if (data_) Release(data_, capacity_);
}

void TLargeBlock::Reserve(size_t capacity)
{
    // A request for zero also ends here, so realloc never gets size zero.
    if (capacity <= capacity_) return;
    capacity = RoundedCapacity(capacity);
    uint8_t* data;
    if (!IsMapped(capacity)) {
        data = static_cast<uint8_t*>(std::realloc(data_, capacity));
        if (!data) throw std::bad_alloc();
    } else {
        data = Map(capacity);
        if (IsMapped(capacity_)) {
            // A large block moves its pages into the new mapping, huge
            // pages whole, rather than copying them.
            if (::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE | MREMAP_FIXED, data) == MAP_FAILED) {
                ::munmap(data, capacity);
                throw std::bad_alloc();
            }
        } else if (data_) {
            // Carries over only the first size_ bytes; anything written past them before Resize is
            // lost.
            std::memcpy(data, data_, size_);
            std::free(data_);
        }
    }
    // Set after every step that can throw, so failed growth leaves the old fields.
    data_ = data;
    capacity_ = capacity;
}

void TLargeBlock::PastCapacity() { throw std::length_error("TLargeBlock: size past the capacity"); }

void TLargeBlock::Grow(size_t count)
{
    // Keeps the sum below from wrapping. A full block of 1.5 MiB needing one more byte asks for 3
    // MiB, which Reserve rounds to 4 MiB.
    if (count > SIZE_MAX / 2 - size_) throw std::bad_alloc();
    Reserve(std::max(size_ + count, 2 * capacity_));
}
