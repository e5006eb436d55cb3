// Blocks of many megabytes: whole input files and the streams and texts
// converted from them. The first touch of each page costs the process a
// fault, and on a virtual machine a fault is dear; a block backed by huge
// pages takes one fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// A growable block of bytes that writes nothing its owner has not: growing
// does not fill the new part, as a vector's resize does. A block of 2 MiB
// or more is a mapping of its own: a whole number of huge pages on a
// huge-page boundary, which asks the system to back it with huge pages
// where it offers them (transparent huge pages in "madvise" or "always"
// mode), and which grows by moving its pages, not by copying the bytes.
// Smaller blocks come from malloc.
class TLargeBlock {
public:
    TLargeBlock() = default;
    TLargeBlock(TLargeBlock&& other) noexcept;
    TLargeBlock& operator=(TLargeBlock&& other) noexcept;
    ~TLargeBlock();

    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    size_t Capacity() const { return capacity_; }
    std::span<const uint8_t> Bytes() const { return {data_, size_}; }
    std::string_view Text() const { return {reinterpret_cast<const char*>(data_), size_}; }

    // Room for `capacity` bytes in all; what is held stays. std::bad_alloc
    // when the memory is not there.
    void Reserve(size_t capacity);
    // The first `size` bytes (at most Capacity()) are held: the owner has
    // written those past the old size.
    void Resize(size_t size)
    {
        if (size > capacity_) PastCapacity();
        size_ = size;
    }
    // Room for `count` more bytes (the capacity at least doubles when it
    // grows), returned where they go; Resize then holds what was written.
    uint8_t* Extend(size_t count)
    {
        if (capacity_ - size_ < count) Grow(count);
        return data_ + size_;
    }

private:
    [[noreturn]] static void PastCapacity();
    void Grow(size_t count);

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};
