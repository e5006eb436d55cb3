#include "base/ResourceTable.h"

#include <cstring>

namespace {

constexpr char kMagic[4] = {'B', 'P', 'R', 'S'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = 24;

size_t AlignUp(size_t value) { return (value + kResourceAlignment - 1) / kResourceAlignment * kResourceAlignment; }

void PutU32(std::vector<uint8_t>& table, size_t offset, size_t value)
{
    if (value > UINT32_MAX) throw EResourceTableError("Resources too large for one table");
    for (size_t i = 0; i < 4; ++i) table[offset + i] = uint8_t(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

[[noreturn]] void Malformed(const char* what, size_t offset)
{
    throw EResourceTableError(std::string(what) + " at offset " + std::to_string(offset));
}

}  // namespace

std::vector<uint8_t> BuildResourceTable(const std::vector<TResourceEntry>& entries)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const TResourceEntry& entry = entries[i];
        if (entry.Type.empty() || entry.Name.empty()) throw EResourceTableError("Resource type or name missing");
        for (size_t j = 0; j < i; ++j)
            if (SameText(entries[j].Type, entry.Type) && SameText(entries[j].Name, entry.Name))
                throw EResourceTableError("Duplicate resource " + entry.Type + ":" + entry.Name);
    }

    std::vector<uint8_t> table(kHeaderSize + kEntrySize * entries.size());
    std::memcpy(table.data(), kMagic, sizeof kMagic);
    PutU32(table, 4, kVersion);
    PutU32(table, 8, entries.size());
    const auto append = [&](const void* data, size_t size) {
        const size_t offset = table.size();
        table.resize(offset + size);
        if (size) std::memcpy(table.data() + offset, data, size);
        return offset;
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = kHeaderSize + kEntrySize * i;
        PutU32(table, at, append(entries[i].Type.data(), entries[i].Type.size()));
        PutU32(table, at + 4, entries[i].Type.size());
        PutU32(table, at + 8, append(entries[i].Name.data(), entries[i].Name.size()));
        PutU32(table, at + 12, entries[i].Name.size());
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = kHeaderSize + kEntrySize * i;
        table.resize(AlignUp(table.size()));
        PutU32(table, at + 16, append(entries[i].Data.data(), entries[i].Data.size()));
        PutU32(table, at + 20, entries[i].Data.size());
    }
    table.resize(AlignUp(table.size()));
    PutU32(table, 12, table.size());
    return table;
}

std::vector<TResource> ParseResourceSection(const uint8_t* data, size_t size)
{
    std::vector<TResource> resources;
    size_t start = 0;
    while (start < size) {
        if (data[start] == 0) {  // padding the linker put between two tables
            ++start;
            continue;
        }
        const uint8_t* table = data + start;
        const size_t available = size - start;
        if (available < kHeaderSize) Malformed("Truncated resource table", start);
        if (std::memcmp(table, kMagic, sizeof kMagic) != 0) Malformed("Not a resource table", start);
        if (GetU32(table + 4) != kVersion) Malformed("Unknown resource table version", start + 4);
        const size_t count = GetU32(table + 8);
        const size_t tableSize = GetU32(table + 12);
        if (tableSize < kHeaderSize || tableSize % kResourceAlignment != 0 || tableSize > available)
            Malformed("Invalid resource table size", start + 12);
        if (count > (tableSize - kHeaderSize) / kEntrySize) Malformed("Invalid resource count", start + 8);
        const size_t contentStart = kHeaderSize + kEntrySize * count;
        // A range within the table, after the entries; all in 64-bit so no sum wraps.
        const auto inTable = [&](size_t offset, size_t length) {
            return offset >= contentStart && offset <= tableSize && length <= tableSize - offset;
        };
        for (size_t i = 0; i < count; ++i) {
            const size_t at = kHeaderSize + kEntrySize * i;
            const uint8_t* entry = table + at;
            const size_t typeOffset = GetU32(entry), typeLength = GetU32(entry + 4);
            const size_t nameOffset = GetU32(entry + 8), nameLength = GetU32(entry + 12);
            const size_t dataOffset = GetU32(entry + 16), dataSize = GetU32(entry + 20);
            if (typeLength == 0 || !inTable(typeOffset, typeLength)) Malformed("Invalid resource type", start + at);
            if (nameLength == 0 || !inTable(nameOffset, nameLength)) Malformed("Invalid resource name", start + at + 8);
            if (dataOffset % kResourceAlignment != 0 || !inTable(dataOffset, dataSize))
                Malformed("Invalid resource data", start + at + 16);
            resources.push_back({{reinterpret_cast<const char*>(table + typeOffset), typeLength},
                                 {reinterpret_cast<const char*>(table + nameOffset), nameLength},
                                 table + dataOffset,
                                 dataSize});
        }
        start += tableSize;
    }
    return resources;
}

std::optional<TResource> FindResourceIn(const std::vector<TResource>& resources, std::string_view name,
                                        std::string_view type)
{
    for (const TResource& resource : resources)
        if (SameText(resource.Name, name) && SameText(resource.Type, type)) return resource;
    return std::nullopt;
}
