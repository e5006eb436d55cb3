#include "ProgramSeal.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// The running program's seal; `bpseal` fills in the checksum after linking.
// Volatile: the value read must be the one in the file, not the one above.
__attribute__((section(".bpseal"), used)) const volatile TProgramSeal programSeal = {
    {'b', 'p', '-', 'p', 'r', 'o', 'g', 'r', 'a', 'm', '-', 's', 'e', 'a', 'l', '\0'}, 0, 0, 0};

namespace {

template <class T>
bool ReadAt(const uint8_t* file, size_t size, uint64_t offset, T& value)
{
    if (offset > size || sizeof(T) > size - offset) return false;
    std::memcpy(&value, file + offset, sizeof(T));
    return true;
}

bool Within(size_t size, uint64_t offset, uint64_t length)
{
    return offset <= size && length <= size - offset;
}

struct TCrcTable {
    uint32_t Entries[256];
    constexpr TCrcTable() : Entries()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t crc = i;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1)));
            Entries[i] = crc;
        }
    }
};
constexpr TCrcTable kCrcTable;

uint32_t Crc32cTable(uint32_t crc, const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) crc = kCrcTable.Entries[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t Crc32cHardware(uint32_t crc, const uint8_t* data, size_t size)
{
    uint64_t value = crc;
    for (; size >= 8; data += 8, size -= 8) {
        uint64_t word;
        std::memcpy(&word, data, 8);
        value = __builtin_ia32_crc32di(value, word);
    }
    crc = uint32_t(value);
    for (; size > 0; ++data, --size) crc = __builtin_ia32_crc32qi(crc, *data);
    return crc;
}
#endif

}  // namespace

uint32_t Crc32c(uint32_t crc, const uint8_t* data, size_t size)
{
    crc = ~crc;
#if defined(__x86_64__)
    static const bool hardware = __builtin_cpu_supports("sse4.2");
    crc = hardware ? Crc32cHardware(crc, data, size) : Crc32cTable(crc, data, size);
#else
    crc = Crc32cTable(crc, data, size);
#endif
    return ~crc;
}

std::optional<TSealLayout> FindSealLayout(const uint8_t* file, size_t size)
{
    Elf64_Ehdr header;
    if (!ReadAt(file, size, 0, header)) return std::nullopt;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB)
        return std::nullopt;
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_shentsize != sizeof(Elf64_Shdr)) return std::nullopt;

    TSealLayout layout{};
    for (uint64_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!ReadAt(file, size, header.e_phoff + i * sizeof(Elf64_Phdr), segment)) return std::nullopt;
        if (segment.p_type != PT_LOAD || segment.p_filesz == 0) continue;
        if (!Within(size, segment.p_offset, segment.p_filesz)) return std::nullopt;
        layout.Loaded.push_back({segment.p_offset, segment.p_filesz});
    }

    Elf64_Shdr names;
    if (header.e_shstrndx >= header.e_shnum ||
        !ReadAt(file, size, header.e_shoff + uint64_t(header.e_shstrndx) * sizeof(Elf64_Shdr), names) ||
        !Within(size, names.sh_offset, names.sh_size))
        return std::nullopt;
    const std::string_view wanted(kSealSection);
    for (uint64_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        if (!ReadAt(file, size, header.e_shoff + i * sizeof(Elf64_Shdr), section)) return std::nullopt;
        if (section.sh_name >= names.sh_size) continue;
        const char* name = reinterpret_cast<const char*>(file + names.sh_offset + section.sh_name);
        const size_t room = names.sh_size - section.sh_name;
        if (strnlen(name, room) != wanted.size() || wanted.compare(0, wanted.size(), name, wanted.size()) != 0)
            continue;
        if (section.sh_type != SHT_PROGBITS || section.sh_size < sizeof(TProgramSeal) ||
            !Within(size, section.sh_offset, sizeof(TProgramSeal)))
            return std::nullopt;
        TProgramSeal seal;
        ReadAt(file, size, section.sh_offset, seal);
        if (std::memcmp(seal.Magic, kSealMagic, sizeof kSealMagic) != 0) return std::nullopt;
        layout.SealOffset = section.sh_offset;
        return layout;
    }
    return std::nullopt;
}

uint64_t ComputeSealChecksum(const uint8_t* file, size_t size, const TSealLayout& layout)
{
    const uint64_t sealBegin = layout.SealOffset, sealEnd = layout.SealOffset + sizeof(TProgramSeal);
    uint32_t crc = 0;
    for (const TFileRange& range : layout.Loaded) {
        const uint64_t begin = range.Offset, end = range.Offset + range.Size;
        if (!Within(size, begin, range.Size)) continue;
        // The part before the seal and the part after it.
        const uint64_t firstEnd = std::clamp(sealBegin, begin, end);
        const uint64_t secondBegin = std::clamp(sealEnd, begin, end);
        crc = Crc32c(crc, file + begin, firstEnd - begin);
        crc = Crc32c(crc, file + secondBegin, end - secondBegin);
    }
    return crc;
}

namespace {

TSealCheck CheckMappedFile(const char* path, const TProgramSeal* expected)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return TSealCheck::Damaged;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        close(fd);
        return TSealCheck::Damaged;
    }
    const size_t size = size_t(info.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) return TSealCheck::Damaged;
    const auto* file = static_cast<const uint8_t*>(mapped);
    TSealCheck result = TSealCheck::Damaged;
    if (const auto layout = FindSealLayout(file, size)) {
        TProgramSeal stored;
        std::memcpy(&stored, file + layout->SealOffset, sizeof stored);
        if (!expected) expected = &stored;
        if (!expected->Sealed) result = TSealCheck::NotSealed;
        else if (stored.Checksum == expected->Checksum &&
                 ComputeSealChecksum(file, size, *layout) == expected->Checksum)
            result = TSealCheck::Intact;
    }
    munmap(mapped, size);
    return result;
}

}  // namespace

TSealCheck CheckProgramSeal()
{
    TProgramSeal running;
    const volatile char* from = reinterpret_cast<const volatile char*>(&programSeal);
    char* to = reinterpret_cast<char*>(&running);
    for (size_t i = 0; i < sizeof running; ++i) to[i] = from[i];
    if (!running.Sealed) return TSealCheck::NotSealed;
    return CheckMappedFile("/proc/self/exe", &running);
}

TSealCheck CheckProgramFileSeal(const std::string& path) { return CheckMappedFile(path.c_str(), nullptr); }
