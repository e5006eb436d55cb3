// Reads one named section out of an ELF64 little-endian file by walking its
// section headers; every number taken from the file is bounds-checked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/rtl/SysUtils.h"

// Not an ELF64 little-endian file, or one whose headers point outside it.
BP_EXCEPTION_CLASS(EElfError, Exception);

// The section's bytes, within `file`; nullopt when the file has no section
// of that name.
std::optional<std::span<const uint8_t>> ReadElfSection(std::span<const uint8_t> file, std::string_view name);
