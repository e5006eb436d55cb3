// The resource table that `bpres embed` links into a program. The format
// lives here only: the run-time lookup and the bpres tool both parse it.
//
// Little-endian, offsets counted from the table's first byte:
//   header   16 bytes: "BPRS", version (1), entry count, table size
//   entries  24 bytes each: type offset, type length, name offset,
//            name length, data offset, data size
//   names    the bytes of every type and name
//   data     the blobs, each starting at a multiple of 16
// The table size is a multiple of 16. A program's section may hold several
// tables back to back, with zero bytes of padding between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/SysUtils.h"

// A table that cannot be built, or a section that does not hold valid
// tables ("<what> at offset N" for the latter).
BP_EXCEPTION_CLASS(EResourceTableError, Exception);

inline constexpr size_t kResourceAlignment = 16;

// A resource found in a table; every view points into the table's bytes.
struct TResource {
    std::string_view Type;
    std::string_view Name;
    const uint8_t* Data;
    size_t Size;
};

struct TResourceEntry {
    std::string Type;
    std::string Name;
    std::vector<uint8_t> Data;
};

// Type and name must be non-empty, and no two entries may share both
// (compared case-insensitively, as lookups compare them).
std::vector<uint8_t> BuildResourceTable(const std::vector<TResourceEntry>& entries);

// Every resource of every table in a section, in order. Checks each table
// against the section's bounds before trusting any of its numbers.
std::vector<TResource> ParseResourceSection(const uint8_t* data, size_t size);

// The first resource of that name and type, both compared ASCII
// case-insensitively.
std::optional<TResource> FindResourceIn(const std::vector<TResource>& resources, std::string_view name,
                                        std::string_view type);
