// Reads one named section out of an ELF64 little-endian file by walking its
// section headers; every number taken from the file is bounds-checked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/SysUtils.h"

// Not an ELF64 little-endian file, or one whose headers point outside it.
BP_EXCEPTION_CLASS(EElfError, Exception);

// How many bytes of a file's head say whether it is an ELF64 little-endian
// file, and whether they do.
inline constexpr size_t kElfIdentSize = 6;
bool IsElf64LittleEndian(std::span<const uint8_t> head);

// The section's bytes, within `file`; nullopt when the file has no section
// of that name.
std::optional<std::span<const uint8_t>> ReadElfSection(std::span<const uint8_t> file, std::string_view name);
