/*
 * Checks an ELF program file against a CRC-32C checksum stored in a section of that same file.
 * FindSealLayout walks the headers for the loadable file ranges and the seal's offset;
 * ComputeSealChecksum then sums those ranges without the seal's own bytes, because the stored
 * value cannot cover itself. Both read through a TFileReader, so the same code serves a buffer in
 * memory and an open file. CheckFile runs these steps for the two public checks, which differ in
 * where the expected seal comes from.
 */
#include "packs/crashreport/ProgramSeal.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

// The running program's seal; `bpseal` fills in the checksum after linking.
// Volatile: the value read must be the one in the file, not the one above.
__attribute__((section(".bpseal"), used)) const volatile TProgramSeal programSeal = {
    {'b', 'p', '-', 'p', 'r', 'o', 'g', 'r', 'a', 'm', '-', 's', 'e', 'a', 'l', '\0'}, 0, 0, 0};

namespace {

constexpr size_t kChunk = 64 * 1024;

// Subtracts instead of adding, so a huge offset plus length cannot wrap round. With size 100 and
// offset 90, a length of up to 10 passes; the first test keeps the subtraction from going below
// zero.
bool Within(uint64_t size, uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; }

struct TCrcTable {
    uint32_t Entries[256];
    constexpr TCrcTable() : Entries()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t crc = i;
            // The bracket is all ones when the low bit is set and zero otherwise, so the reflected
            // CRC-32C polynomial is applied without a branch.
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1)));
            Entries[i] = crc;
        }
    }
};
constexpr TCrcTable kCrcTable;

// Works on the raw CRC register; Crc32c does the inversions. It must give the same result as the
// hardware version, since the checksum may be computed on another processor.
uint32_t Crc32cTable(uint32_t crc, const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) crc = kCrcTable.Entries[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)
// Uses SSE4.2 instructions, so it may be called only after the processor check in Crc32c.
__attribute__((target("sse4.2"))) uint32_t Crc32cHardware(uint32_t crc, const uint8_t* data, size_t size)
{
    uint64_t value = crc;
    for (; size >= 8; data += 8, size -= 8) {
        uint64_t word;
        // Copied because data need not be aligned to 8 bytes.
        std::memcpy(&word, data, 8);
        value = __builtin_ia32_crc32di(value, word);
    }
    crc = uint32_t(value);
    for (; size > 0; ++data, --size) crc = __builtin_ia32_crc32qi(crc, *data);
    return crc;
}
#endif

TFileReader MemoryReader(const uint8_t* file, size_t size)
{
    return [file, size](uint64_t offset, void* out, size_t length) {
        if (!Within(size, offset, length)) return false;
        std::memcpy(out, file + offset, length);
        return true;
    };
}

}  // namespace

uint32_t Crc32c(uint32_t crc, const uint8_t* data, size_t size)
{
    // Undoes the inversion made on return, so calls can be chained: start with 0, pass each result
    // on, and the pieces give the same value as one call over all the bytes.
    crc = ~crc;
#if defined(__x86_64__)
    static const bool hardware = __builtin_cpu_supports("sse4.2");
    crc = hardware ? Crc32cHardware(crc, data, size) : Crc32cTable(crc, data, size);
#else
    crc = Crc32cTable(crc, data, size);
#endif
    return ~crc;
}

std::optional<TSealLayout> FindSealLayout(const TFileReader& read, uint64_t size)
{
    Elf64_Ehdr header;
    if (!read(0, &header, sizeof header)) return std::nullopt;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB)
        return std::nullopt;
    // The loops below step through both tables by these struct sizes; any other entry size would
    // be misread.
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_shentsize != sizeof(Elf64_Shdr)) return std::nullopt;

    TSealLayout layout{};
    for (uint64_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!read(header.e_phoff + i * sizeof(Elf64_Phdr), &segment, sizeof segment)) return std::nullopt;
        // A segment with no bytes in the file, such as pure zero-initialised data, has nothing to
        // sum.
        if (segment.p_type != PT_LOAD || segment.p_filesz == 0) continue;
        if (!Within(size, segment.p_offset, segment.p_filesz)) return std::nullopt;
        // Kept in program header order; the checksum depends on that order.
        layout.Loaded.push_back({segment.p_offset, segment.p_filesz});
    }

    Elf64_Shdr names;
    if (header.e_shstrndx >= header.e_shnum ||
        !read(header.e_shoff + uint64_t(header.e_shstrndx) * sizeof(Elf64_Shdr), &names, sizeof names) ||
        !Within(size, names.sh_offset, names.sh_size))
        return std::nullopt;
    const std::string_view wanted(kSealSection);
    char name[16];
    static_assert(sizeof name > sizeof(".bpseal"));
    for (uint64_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        if (!read(header.e_shoff + i * sizeof(Elf64_Shdr), &section, sizeof section)) return std::nullopt;
        // The name with its terminating NUL must lie inside the name table.
        if (section.sh_name >= names.sh_size || names.sh_size - section.sh_name < wanted.size() + 1) continue;
        if (!read(names.sh_offset + section.sh_name, name, wanted.size() + 1)) return std::nullopt;
        if (std::string_view(name, wanted.size()) != wanted || name[wanted.size()] != '\0') continue;
        // A section with the right name but the wrong type, size or magic ends the search as a
        // failure; later sections are not tried.
        if (section.sh_type != SHT_PROGBITS || section.sh_size < sizeof(TProgramSeal) ||
            !Within(size, section.sh_offset, sizeof(TProgramSeal)))
            return std::nullopt;
        TProgramSeal seal;
        if (!read(section.sh_offset, &seal, sizeof seal) || std::memcmp(seal.Magic, kSealMagic, sizeof kSealMagic) != 0)
            return std::nullopt;
        layout.SealOffset = section.sh_offset;
        return layout;
    }
    return std::nullopt;
}

std::optional<TSealLayout> FindSealLayout(const uint8_t* file, size_t size)
{
    return FindSealLayout(MemoryReader(file, size), size);
}

std::optional<uint64_t> ComputeSealChecksum(const TFileReader& read, uint64_t size, const TSealLayout& layout)
{
    const uint64_t sealBegin = layout.SealOffset, sealEnd = layout.SealOffset + sizeof(TProgramSeal);
    const auto buffer = std::make_unique<uint8_t[]>(kChunk);
    uint32_t crc = 0;
    auto add = [&](uint64_t from, uint64_t to) {
        for (uint64_t at = from; at < to;) {
            const size_t length = size_t(std::min<uint64_t>(kChunk, to - at));
            if (!read(at, buffer.get(), length)) return false;
            crc = Crc32c(crc, buffer.get(), length);
            at += length;
        }
        return true;
    };
    for (const TFileRange& range : layout.Loaded) {
        if (!Within(size, range.Offset, range.Size)) return std::nullopt;
        // Clamping covers each way the two can lie. Range 100 to 200 with a seal at 140 to 170
        // gives 100 to 140 and 170 to 200; with the seal at 300, the first part is the whole range
        // and the second is empty.
        const uint64_t begin = range.Offset, end = range.Offset + range.Size;
        // The part before the seal and the part after it.
        if (!add(begin, std::clamp(sealBegin, begin, end)) || !add(std::clamp(sealEnd, begin, end), end))
            return std::nullopt;
    }
    return crc;
}

uint64_t ComputeSealChecksum(const uint8_t* file, size_t size, const TSealLayout& layout)
{
    // Where the reader version returns nullopt, this one returns 0.
    return ComputeSealChecksum(MemoryReader(file, size), size, layout).value_or(0);
}

namespace {

// Returns unreadable only when the file cannot be opened; once it is open, every failure leaves
// the result at Damaged. A null expected means the file is judged by its own stored seal.
TSealCheck CheckFile(const char* path, const TProgramSeal* expected, TSealCheck unreadable)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return unreadable;
    struct stat info;
    TSealCheck result = TSealCheck::Damaged;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        const uint64_t size = uint64_t(info.st_size);
        const TFileReader read = [fd](uint64_t offset, void* out, size_t length) {
            for (size_t done = 0; done < length;) {
                // pread may deliver less than asked or be interrupted, hence the loop; reaching
                // the end of the file early counts as failure.
                const ssize_t n = pread(fd, static_cast<char*>(out) + done, length - done, off_t(offset + done));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;
                done += size_t(n);
            }
            return true;
        };
        if (const auto layout = FindSealLayout(read, size)) {
            TProgramSeal stored;
            if (read(layout->SealOffset, &stored, sizeof stored)) {
                if (!expected) expected = &stored;
                // Intact needs both the stored checksum and the recomputed one to equal the
                // expected value, so a file carrying a different seal from the running program's
                // fails even if it is consistent in itself.
                if (!expected->Sealed) result = TSealCheck::NotSealed;
                else if (stored.Checksum == expected->Checksum &&
                         ComputeSealChecksum(read, size, *layout) == std::optional<uint64_t>(expected->Checksum))
                    result = TSealCheck::Intact;
            }
        }
    }
    close(fd);
    return result;
}

}  // namespace

TSealCheck CheckProgramSeal()
{
    TProgramSeal running;
    const volatile char* from = reinterpret_cast<const volatile char*>(&programSeal);
    char* to = reinterpret_cast<char*>(&running);
    // Copied byte by byte through a volatile pointer, since memcpy does not take volatile data.
    for (size_t i = 0; i < sizeof running; ++i) to[i] = from[i];
    if (!running.Sealed) return TSealCheck::NotSealed;
    // This link leads to the running program's file even after it was renamed. The seal already in
    // memory is what the file must match.
    return CheckFile("/proc/self/exe", &running, TSealCheck::NotChecked);
}

TSealCheck CheckProgramFileSeal(const std::string& path)
{
    return CheckFile(path.c_str(), nullptr, TSealCheck::Damaged);
}
