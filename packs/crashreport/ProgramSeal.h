// The program file's integrity: at build time `bpseal` stores a checksum of
// the file's loaded segments in the program's seal; at start-up the program
// computes it again from its file and compares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The seal as it lies in the program, in its section ".bpseal".
struct TProgramSeal {
    char Magic[16];
    uint64_t Checksum;
    uint32_t Sealed;
    uint32_t Reserved;
};
inline constexpr char kSealMagic[16] = "bp-program-seal";
inline constexpr const char* kSealSection = ".bpseal";

struct TFileRange {
    uint64_t Offset;
    uint64_t Size;
};

// Reads `size` bytes at `offset` of a file; false when they are not all there.
using TFileReader = std::function<bool(uint64_t offset, void* out, size_t size)>;

// Where, in an ELF64 little-endian file, the loaded segments and the seal
// lie. Every offset and size is checked against the file; nullopt when the
// file is not such a program or has no seal.
struct TSealLayout {
    std::vector<TFileRange> Loaded;
    uint64_t SealOffset;
};
std::optional<TSealLayout> FindSealLayout(const TFileReader& read, uint64_t size);
std::optional<TSealLayout> FindSealLayout(const uint8_t* file, size_t size);

// CRC-32C of the loaded segments, the seal's bytes left out; nullopt when
// the file cannot be read.
std::optional<uint64_t> ComputeSealChecksum(const TFileReader& read, uint64_t size, const TSealLayout& layout);
uint64_t ComputeSealChecksum(const uint8_t* file, size_t size, const TSealLayout& layout);

// CRC-32C (Castagnoli), continued from `crc` (0 to start).
uint32_t Crc32c(uint32_t crc, const uint8_t* data, size_t size);

enum class TSealCheck { Intact, Damaged, NotSealed, NotChecked };
// Checks the running program's file against its seal. The file is read a
// piece at a time: the check costs the program no memory to speak of. When
// the file cannot be opened through /proc (hidden, or not mounted), it is
// not checked: nothing is known to be wrong with it.
TSealCheck CheckProgramSeal();
// Checks a program file on disk: Damaged also when it cannot be read.
TSealCheck CheckProgramFileSeal(const std::string& path);
