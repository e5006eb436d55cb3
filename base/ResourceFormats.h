// The layouts of the resources every program carries besides its forms, as
// the Windows resource formats define them: the version information
// (VS_VERSIONINFO), icon groups (GRPICONDIR), and texts in UTF-16. bpres
// builds them from the sources in resources/ and decodes them again; the
// class library reads the main icon.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/SysUtils.h"

// Bytes that are not what the format says ("<what> at offset N"), or values
// that cannot be written in it.
BP_EXCEPTION_CLASS(EResourceFormatError, Exception);

// Standard resource types, by the names the resource tables use.
inline constexpr std::string_view kIconType = "ICON";               // 3
inline constexpr std::string_view kGroupIconType = "GROUP_ICON";    // 14
inline constexpr std::string_view kVersionType = "VERSION";         // 16
inline constexpr std::string_view kManifestType = "MANIFEST";       // 24
// The number Windows gives a standard type ("MANIFEST" is 24), 0 for others.
int StandardResourceTypeNumber(std::string_view type);

// --- Text --------------------------------------------------------------------

// UTF-8 to UTF-16 (little-endian, no byte-order mark, no terminator).
// Malformed UTF-8 raises EResourceFormatError.
std::vector<uint8_t> Utf8ToUtf16(std::string_view text);
// UTF-16 (little-endian) to UTF-8; unpaired surrogates and an odd last
// byte become U+FFFD.
std::string Utf16ToUtf8(const uint8_t* data, size_t size);

// --- Version information -------------------------------------------------------

inline constexpr uint32_t VOS__WINDOWS32 = 0x00000004;
inline constexpr uint32_t VFT_APP = 0x00000001;

struct TVersionNumber {
    uint16_t Parts[4] = {};  // major, minor, release, build
    bool operator==(const TVersionNumber&) const = default;
};
std::string VersionNumberText(const TVersionNumber& version);  // "1.0.0.0"

struct TVersionInfo {
    TVersionNumber FileVersion;
    TVersionNumber ProductVersion;
    uint32_t FileFlagsMask = 0x3F;
    uint32_t FileFlags = 0;
    uint32_t FileOS = VOS__WINDOWS32;
    uint32_t FileType = VFT_APP;
    uint32_t FileSubtype = 0;
    // One string table ("040904E4": language and code page in hexadecimal),
    // its keys and values in order.
    std::string StringTableKey;
    std::vector<std::pair<std::string, std::string>> Strings;
    // Translation pairs: language, code page.
    std::vector<std::pair<uint16_t, uint16_t>> Translations;

    bool operator==(const TVersionInfo&) const = default;
};

// The VS_VERSIONINFO block: the fixed file information, a StringFileInfo
// with the one string table, a VarFileInfo with the translations. Every
// structure starts on a 32-bit boundary; a structure's length ends with its
// last child, without the padding after it; a string's value length counts
// its characters with the terminating zero.
std::vector<uint8_t> BuildVersionInfo(const TVersionInfo& info);
TVersionInfo ParseVersionInfo(const uint8_t* data, size_t size);

// --- Icon groups -------------------------------------------------------------------

// One image of an icon: a PNG (or a device-independent bitmap) stored as a
// resource of type ICON under a number.
struct TIconGroupEntry {
    uint16_t Width = 0;   // 1 to 256
    uint16_t Height = 0;
    uint16_t BitCount = 32;
    uint32_t Size = 0;    // bytes of the image
    uint16_t Id = 0;      // the name of its ICON resource
    bool operator==(const TIconGroupEntry&) const = default;
};

std::vector<uint8_t> BuildIconGroup(const std::vector<TIconGroupEntry>& entries);
std::vector<TIconGroupEntry> ParseIconGroup(const uint8_t* data, size_t size);

// Width, height and bits per pixel from a PNG's header; raises
// EResourceFormatError for anything that is no PNG.
TIconGroupEntry PngIconEntry(const uint8_t* data, size_t size);

// The images of an icon that windows get: those of at most 64 pixels a side,
// or of an icon drawn only larger, its smallest. A window's icons are drawn
// at 16 and 32 pixels at 96 dots per inch, and up to 64 at 192; the larger
// images are for file browsers, which take them from the icon theme.
std::vector<TIconGroupEntry> WindowIconImages(const std::vector<TIconGroupEntry>& entries);
