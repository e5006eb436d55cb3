// How far a run of bytes of one kind goes, eight bytes at a time: the text
// form of a form resource is mostly such runs (indentation, quoted text,
// ASCII in 8-bit strings), and its conversions measure them byte by byte
// otherwise.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace byte_runs {

inline constexpr uint64_t kOnes = 0x0101010101010101ull;
inline constexpr uint64_t kHighs = 0x8080808080808080ull;

inline uint64_t Word(const char* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The top bit of each byte below n (n at most 128). Borrows only run
// upwards, so the lowest byte marked is always right; those above it may
// be marked wrongly, which the callers never look at.
inline uint64_t Below(uint64_t word, uint8_t n) { return (word - kOnes * n) & ~word & kHighs; }
inline uint64_t Equal(uint64_t word, uint8_t c) { return Below(word ^ (kOnes * c), 1); }

// How many bytes come before the first byte that `marks` marks (sets any
// bit of). The first byte of a word is its lowest on little-endian
// machines, on which alone the words are taken eight bytes at a time.
template <class Marks>
size_t Run(const char* bytes, size_t count, Marks marks)
{
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= count; i += 8)
            if (const uint64_t marked = marks(Word(bytes + i))) return i + size_t(std::countr_zero(marked)) / 8;
        // The last few bytes as one word too, the bytes past the end left
        // out of the marks; most runs (words, names) end here.
        if (i < count) {
            char tail[8] = {};
            std::memcpy(tail, bytes + i, count - i);
            const uint64_t inside = (uint64_t(1) << (8 * (count - i))) - 1;
            if (const uint64_t marked = marks(Word(tail)) & inside) return i + size_t(std::countr_zero(marked)) / 8;
        }
        return count;
    }
    for (; i < count; ++i) {
        const char byte[8] = {bytes[i]};
        if (marks(Word(byte)) & 0xFF) return i;
    }
    return count;
}

}  // namespace byte_runs

// The leading bytes below 0x80.
inline size_t AsciiRun(const char* bytes, size_t count)
{
    return byte_runs::Run(bytes, count, [](uint64_t word) { return word & byte_runs::kHighs; });
}

// The leading spaces.
inline size_t SpaceRun(const char* bytes, size_t count)
{
    return byte_runs::Run(bytes, count, [](uint64_t word) { return word ^ (byte_runs::kOnes * ' '); });
}

// The leading printable ASCII characters (0x20 to 0x7E) other than the
// single quote: what a quoted part of a text string holds as it is.
inline size_t PlainRun(const char* bytes, size_t count)
{
    using namespace byte_runs;
    return Run(bytes, count, [](uint64_t word) {
        return (word & kHighs) | Below(word, 0x20) | Equal(word, 0x7F) | Equal(word, '\'');
    });
}
