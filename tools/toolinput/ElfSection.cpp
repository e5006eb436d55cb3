/*
 * Finds a section by name in an ELF64 file held in memory and returns a view of its bytes, without
 * copying. The file header leads to the section header table, one entry of which locates the names
 * that the search compares. Each range is checked before it is read, and a bad one raises
 * EElfError, while a missing section is an ordinary empty result.
 */
#include "tools/toolinput/ElfSection.h"

#include <cstring>

namespace {

constexpr size_t kFileHeaderSize = 64;
constexpr size_t kSectionHeaderSize = 64;
constexpr uint32_t kNoBits = 8;         // SHT_NOBITS: occupies no space in the file
constexpr uint16_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX: the real index is in section 0

// Builds the number byte by byte, lowest first, so neither the host's byte order nor alignment
// matters: 34 12 reads as 0x1234. The caller must have checked the range.
uint64_t Get(std::span<const uint8_t> file, size_t offset, size_t bytes)
{
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= uint64_t(file[offset + i]) << (8 * i);
    return value;
}

[[noreturn]] void Malformed(const std::string& what) { throw EElfError(what); }

struct TSectionHeader {
    uint32_t NameOffset;
    uint32_t Type;
    uint64_t Offset;
    uint64_t Size;
    uint32_t Link;
};

// The file bytes [offset, offset + size) when they lie inside the file.
bool InFile(std::span<const uint8_t> file, uint64_t offset, uint64_t size)
{
    // Subtracts instead of adding, since offset + size can wrap: 900 plus 2^64 - 800 would come
    // out as 100 and seem to fit a file of 1000 bytes.
    return offset <= file.size() && size <= file.size() - offset;
}

}  // namespace

bool IsElf64LittleEndian(std::span<const uint8_t> head)
{
    constexpr uint8_t kClass64 = 2, kLittleEndian = 1;
    return head.size() >= kElfIdentSize && std::memcmp(head.data(), "\x7F" "ELF", 4) == 0 && head[4] == kClass64 &&
           head[5] == kLittleEndian;
}

std::optional<std::span<const uint8_t>> ReadElfSection(std::span<const uint8_t> file, std::string_view name)
{
    if (!IsElf64LittleEndian(file)) Malformed("Not an ELF64 little-endian file");
    if (file.size() < kFileHeaderSize) Malformed("Truncated ELF header");
    const uint64_t tableOffset = Get(file, 40, 8);
    const size_t entrySize = size_t(Get(file, 58, 2));
    uint64_t count = Get(file, 60, 2);
    uint64_t namesIndex = Get(file, 62, 2);
    if (tableOffset == 0) return std::nullopt;  // no section headers at all
    // Larger entries are accepted; entrySize is the step and the known fields are read from the
    // front.
    if (entrySize < kSectionHeaderSize) Malformed("Invalid section header size");

    const auto header = [&](uint64_t index) {
        const uint64_t at = tableOffset + index * entrySize;  // index < count, checked below
        return TSectionHeader{uint32_t(Get(file, size_t(at), 4)), uint32_t(Get(file, size_t(at) + 4, 4)),
                              Get(file, size_t(at) + 24, 8), Get(file, size_t(at) + 32, 8),
                              uint32_t(Get(file, size_t(at) + 40, 4))};
    };
    // Section 0 must be readable before the count is known, because header(0) may supply the
    // count.
    if (!InFile(file, tableOffset, kSectionHeaderSize)) Malformed("Section headers outside the file");
    // Files with many sections keep the real count and names index in section 0.
    if (count == 0) count = header(0).Size;
    if (namesIndex == kExtendedIndex) namesIndex = header(0).Link;
    // Dividing avoids an overflowing product. With 1000 bytes after tableOffset and entries of 64,
    // at most 15 headers fit.
    if (count > (file.size() - tableOffset) / entrySize) Malformed("Section headers outside the file");
    // Also catches a count that is still 0.
    if (namesIndex >= count) Malformed("Invalid section name table index");

    const TSectionHeader names = header(namesIndex);
    if (names.Type == kNoBits || !InFile(file, names.Offset, names.Size))
        Malformed("Section name table outside the file");
    const std::string_view nameTable(reinterpret_cast<const char*>(file.data() + names.Offset), size_t(names.Size));

    for (uint64_t i = 0; i < count; ++i) {
        const TSectionHeader section = header(i);
        if (section.NameOffset >= nameTable.size()) Malformed("Invalid section name offset");
        const size_t end = nameTable.find('\0', section.NameOffset);
        if (end == std::string_view::npos) Malformed("Unterminated section name");
        if (nameTable.substr(section.NameOffset, end - section.NameOffset) != name) continue;
        // Checked after the name matched, so other sections without bytes in the file, such as
        // .bss, do no harm.
        if (section.Type == kNoBits || !InFile(file, section.Offset, section.Size))
            Malformed("Section " + std::string(name) + " outside the file");
        return file.subspan(size_t(section.Offset), size_t(section.Size));
    }
    return std::nullopt;
}
