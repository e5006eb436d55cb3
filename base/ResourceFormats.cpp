/*
 * Builds and reads back the byte layouts of version information and icon groups, and converts text
 * between UTF-8 and UTF-16. Version information is built as a tree of TNode that WriteNode
 * flattens recursively. Reading makes no tree: ReadNode checks one structure against its parent's
 * bounds, and ForEachChild hands each child to a visitor that fills the result. No state outlives
 * a call, and bad input leaves by EResourceFormatError, so a caller gets no half-filled result.
 */
#include "base/ResourceFormats.h"

#include <algorithm>
#include <cstring>

namespace {

// The offset counts from the start of the buffer or text the failing function was given.
[[noreturn]] void Fail(const std::string& what, size_t offset)
{
    throw EResourceFormatError(what + " at offset " + std::to_string(offset));
}

// --- Little-endian writing and bounded reading ---

void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Low half first: 0xFEEF04BD goes out as BD 04 EF FE.
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Overwrites two bytes already in the vector, for a length known only once the rest is written; at
// + 1 must lie inside it.
void Patch16(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

// Alignment counts from the start of the vector, so a version block has to begin at index 0.
void Align4(std::vector<uint8_t>& out)
{
    while (out.size() % 4) out.push_back(0);
}

// Reading byte by byte works at odd addresses and on hosts of either byte order. The caller has
// checked that the bytes are there.
uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

// Takes a code point up to 0x10FFFF and does not look for surrogates; the caller replaces those
// first. 0x20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// --- VS_VERSIONINFO nodes ---

// A structure of the block: wLength, wValueLength, wType, the key, its value
// and children.
struct TNode {
    std::string Key;
    bool Text = false;                 // wType 1: the value is a string
    std::vector<uint8_t> Value;        // UTF-16 with terminator for text
    std::vector<TNode> Children;
};

// Writes the node and then its children, depth first. Aligning before the start is measured puts
// the padding between two siblings outside both their lengths but inside the parent's.
void WriteNode(std::vector<uint8_t>& out, const TNode& node)
{
    Align4(out);
    const size_t start = out.size();
    // Holds the place of wLength, patched at the end when the children's size is known.
    Put16(out, 0);
    // Text is counted in 16-bit units, other values in bytes: "1.0" with its terminator takes 8
    // bytes and is written as 4.
    const size_t valueLength = node.Text ? node.Value.size() / 2 : node.Value.size();
    if (valueLength > 0xFFFF) throw EResourceFormatError("version information value of " + node.Key + " too long");
    Put16(out, uint32_t(valueLength));
    Put16(out, node.Text ? 1 : 0);
    const std::vector<uint8_t> key = Utf8ToUtf16(node.Key);
    out.insert(out.end(), key.begin(), key.end());
    Put16(out, 0);
    // Without a value no padding follows the key, so a childless node ends right at its key's
    // terminator.
    if (!node.Value.empty()) {
        Align4(out);
        out.insert(out.end(), node.Value.begin(), node.Value.end());
    }
    for (const TNode& child : node.Children) WriteNode(out, child);
    const size_t length = out.size() - start;
    if (length > 0xFFFF) throw EResourceFormatError("version information too long");
    Patch16(out, start, uint32_t(length));
}

// The two zero bytes are the UTF-16 terminator, so even an empty string has a value, of length 1.
TNode TextNode(const std::string& key, const std::string& value)
{
    TNode node{key, true, Utf8ToUtf16(value), {}};
    node.Value.push_back(0);
    node.Value.push_back(0);
    return node;
}

// A structure read back: where its value and children lie.
struct TReadNode {
    std::string Key;
    uint32_t Type = 0;
    // Offsets count from the start of the whole block, not from the parent, so they index the same
    // data pointer at every depth.
    size_t ValueOffset = 0;
    size_t ValueBytes = 0;
    // May lie at or past End, which means there are no children.
    size_t ChildrenOffset = 0;
    size_t End = 0;  // one past its last byte
};

size_t AlignUp4(size_t offset) { return (offset + 3) & ~size_t(3); }

// Reads the structure at offset, which must end by limit: the parent's End, or the block's size
// for the root. For the root, the 6 header bytes and 32 key bytes end at 38, so the value starts
// at 40; its 52 bytes put the children at 92.
TReadNode ReadNode(const uint8_t* data, size_t limit, size_t offset)
{
    if (offset + 6 > limit) Fail("version information structure cut short", offset);
    TReadNode node;
    const size_t length = Get16(data + offset);
    const size_t valueLength = Get16(data + offset + 2);
    node.Type = Get16(data + offset + 4);
    // The lower bound also guarantees that ForEachChild moves forward with each child.
    if (length < 6 || offset + length > limit) Fail("version information structure of bad length", offset);
    if (node.Type > 1) Fail("version information structure of unknown type", offset + 4);
    node.End = offset + length;
    size_t at = offset + 6;
    const size_t keyStart = at;
    // Searches for the zero unit that ends the key, staying inside this structure.
    while (true) {
        if (at + 2 > node.End) Fail("version information key without end", keyStart);
        if (Get16(data + at) == 0) break;
        at += 2;
    }
    node.Key = Utf16ToUtf8(data + keyStart, at - keyStart);
    at = AlignUp4(at + 2);
    node.ValueOffset = at;
    // Turns the count of 16-bit units back into bytes, the reverse of WriteNode.
    node.ValueBytes = node.Type == 1 ? valueLength * 2 : valueLength;
    // Aligning can carry the position past End, so that is tested first; otherwise End - at would
    // wrap round to a huge number. Without a value, a position past End is accepted.
    if (node.ValueBytes > 0 && (at > node.End || node.ValueBytes > node.End - at))
        Fail("version information value past its structure", offset);
    node.ChildrenOffset = node.ValueBytes > 0 ? AlignUp4(at + node.ValueBytes) : at;
    return node;
}

// Visits the children in stored order. A child's length leaves out the padding after it, so the
// next one is sought at the aligned end: a child ending at 38 is followed by one at 40.
template <class Visit>
void ForEachChild(const uint8_t* data, const TReadNode& parent, Visit visit)
{
    size_t at = parent.ChildrenOffset;
    while (at < parent.End) {
        const TReadNode child = ReadNode(data, parent.End, at);
        visit(child);
        at = AlignUp4(child.End);
    }
}

// Takes the text up to the first zero unit, or the whole value if it has none.
std::string TextValue(const uint8_t* data, const TReadNode& node)
{
    size_t bytes = node.ValueBytes;
    // The terminator is part of the value; what follows it is not text.
    for (size_t i = 0; i + 1 < bytes; i += 2)
        if (Get16(data + node.ValueOffset + i) == 0) {
            bytes = i;
            break;
        }
    return Utf16ToUtf8(data + node.ValueOffset, bytes);
}

// The first part sits in the upper half of each number: 0x00010002 and 0x00030004 give 1.2.3.4.
TVersionNumber VersionFromWords(uint32_t high, uint32_t low)
{
    TVersionNumber version;
    version.Parts[0] = uint16_t(high >> 16);
    version.Parts[1] = uint16_t(high);
    version.Parts[2] = uint16_t(low >> 16);
    version.Parts[3] = uint16_t(low);
    return version;
}

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
// Thirteen 32-bit fields, as many as BuildVersionInfo writes.
constexpr size_t kFixedSize = 52;

}  // namespace

int StandardResourceTypeNumber(std::string_view type)
{
    static const std::pair<std::string_view, int> kTypes[] = {
        {"CURSOR", 1}, {"BITMAP", 2},       {"ICON", 3},          {"MENU", 4},     {"DIALOG", 5},
        {"STRING", 6}, {"FONTDIR", 7},      {"FONT", 8},          {"ACCELERATOR", 9}, {"RCDATA", 10},
        {"MESSAGETABLE", 11}, {"GROUP_CURSOR", 12}, {"GROUP_ICON", 14}, {"VERSION", 16}, {"MANIFEST", 24},
    };
    for (const auto& [name, number] : kTypes)
        if (SameText(name, type)) return number;
    return 0;
}

// Strict, unlike Utf16ToUtf8: the first malformed sequence ends the conversion with an exception.
std::vector<uint8_t> Utf8ToUtf16(std::string_view text)
{
    std::vector<uint8_t> out;
    // Enough for any input: one byte of UTF-8 never yields more than two of UTF-16.
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = uint8_t(text[i]);
        // The lead byte's top bits give the sequence length; 0 stands for a stray continuation
        // byte or a lead of 0xF8 and above.
        const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size()) Fail("malformed UTF-8", i);
        uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (size_t k = 1; k < length; ++k) {
            const uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80) Fail("malformed UTF-8", i);
            code = code << 6 | (next & 0x3F);
        }
        // The smallest code each length may carry, indexed by length. It refuses overlong forms:
        // C0 80 decodes to 0, below the 0x80 that two bytes require.
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
            Fail("malformed UTF-8", i);
        // Beyond 16 bits a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, which splits
        // into D83D and DE00.
        if (code >= 0x10000) {
            Put16(out, 0xD800 + ((code - 0x10000) >> 10));
            Put16(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            Put16(out, code);
        }
        i += length;
    }
    return out;
}

std::string Utf16ToUtf8(const uint8_t* data, size_t size)
{
    std::string out;
    size_t i = 0;
    for (; i + 1 < size; i += 2) {
        const uint32_t unit = Get16(data + i);
        // A high surrogate counts only if a whole low one follows. Otherwise it becomes U+FFFD
        // below and the next unit is read on its own, so D83D 0041 gives U+FFFD and "A".
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < size) {
            const uint32_t low = Get16(data + i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // With the loop's own step this passes all four bytes of the pair.
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    if (i < size) AppendUtf8(out, 0xFFFD);
    return out;
}

std::string VersionNumberText(const TVersionNumber& version)
{
    return std::to_string(version.Parts[0]) + "." + std::to_string(version.Parts[1]) + "." +
           std::to_string(version.Parts[2]) + "." + std::to_string(version.Parts[3]);
}

// Fills the tree first and flattens it last, since WriteNode needs complete nodes to work out
// lengths.
std::vector<uint8_t> BuildVersionInfo(const TVersionInfo& info)
{
    TNode root{"VS_VERSION_INFO", false, {}, {}};
    const auto words = [](const TVersionNumber& v) {
        return std::pair<uint32_t, uint32_t>{uint32_t(v.Parts[0]) << 16 | v.Parts[1],
                                             uint32_t(v.Parts[2]) << 16 | v.Parts[3]};
    };
    std::vector<uint8_t>& fixed = root.Value;
    Put32(fixed, kFixedSignature);
    Put32(fixed, 0x00010000);  // structure version 1.0
    Put32(fixed, words(info.FileVersion).first);
    Put32(fixed, words(info.FileVersion).second);
    Put32(fixed, words(info.ProductVersion).first);
    Put32(fixed, words(info.ProductVersion).second);
    Put32(fixed, info.FileFlagsMask);
    Put32(fixed, info.FileFlags);
    Put32(fixed, info.FileOS);
    Put32(fixed, info.FileType);
    Put32(fixed, info.FileSubtype);
    Put32(fixed, 0);  // file date, not kept
    Put32(fixed, 0);

    TNode table{info.StringTableKey, true, {}, {}};
    for (const auto& [key, value] : info.Strings) table.Children.push_back(TextNode(key, value));
    // The table is copied into the tree here, so its strings must be complete by now.
    root.Children.push_back({"StringFileInfo", true, {}, {table}});
    TNode translation{"Translation", false, {}, {}};
    for (const auto& [language, codePage] : info.Translations) {
        Put16(translation.Value, language);
        Put16(translation.Value, codePage);
    }
    root.Children.push_back({"VarFileInfo", true, {}, {translation}});

    std::vector<uint8_t> out;
    WriteNode(out, root);
    return out;
}

// Blocks and variables with other names are skipped, and the structure version and file date are
// not read.
TVersionInfo ParseVersionInfo(const uint8_t* data, size_t size)
{
    const TReadNode root = ReadNode(data, size, 0);
    if (root.Key != "VS_VERSION_INFO") Fail("no VS_VERSION_INFO block", 6);
    // This comes before the fixed fields are read, as it guarantees that all the offsets below lie
    // inside the value.
    if (root.ValueBytes != kFixedSize) Fail("fixed file information of bad size", 2);
    const uint8_t* fixed = data + root.ValueOffset;
    if (Get32(fixed) != kFixedSignature) Fail("fixed file information without its signature", root.ValueOffset);
    TVersionInfo info;
    info.FileVersion = VersionFromWords(Get32(fixed + 8), Get32(fixed + 12));
    info.ProductVersion = VersionFromWords(Get32(fixed + 16), Get32(fixed + 20));
    info.FileFlagsMask = Get32(fixed + 24);
    info.FileFlags = Get32(fixed + 28);
    info.FileOS = Get32(fixed + 32);
    info.FileType = Get32(fixed + 36);
    info.FileSubtype = Get32(fixed + 40);
    // Kept outside the visitors so that a second table is refused even when it sits in another
    // StringFileInfo.
    bool haveTable = false;
    ForEachChild(data, root, [&](const TReadNode& block) {
        if (block.Key == "StringFileInfo") {
            ForEachChild(data, block, [&](const TReadNode& table) {
                if (haveTable) Fail("more than one string table", table.ValueOffset);
                haveTable = true;
                info.StringTableKey = table.Key;
                ForEachChild(data, table, [&](const TReadNode& entry) {
                    // Entries keep their order, and repeated keys are kept too.
                    info.Strings.emplace_back(entry.Key, TextValue(data, entry));
                });
            });
        } else if (block.Key == "VarFileInfo") {
            ForEachChild(data, block, [&](const TReadNode& var) {
                if (var.Key != "Translation") return;
                // A remainder of fewer than four bytes is ignored.
                for (size_t at = 0; at + 4 <= var.ValueBytes; at += 4)
                    info.Translations.emplace_back(uint16_t(Get16(data + var.ValueOffset + at)),
                                                   uint16_t(Get16(data + var.ValueOffset + at + 2)));
            });
        }
    });
    return info;
}

// Writes a 6-byte header and 14 bytes for each image. The image bytes are not included; Id names
// the resource that holds them.
std::vector<uint8_t> BuildIconGroup(const std::vector<TIconGroupEntry>& entries)
{
    if (entries.empty() || entries.size() > 0xFFFF) throw EResourceFormatError("an icon group holds 1 to 65535 images");
    std::vector<uint8_t> out;
    Put16(out, 0);  // reserved
    Put16(out, 1);  // icons, not cursors
    Put16(out, uint32_t(entries.size()));
    for (const TIconGroupEntry& entry : entries) {
        if (entry.Width < 1 || entry.Width > 256 || entry.Height < 1 || entry.Height > 256)
            throw EResourceFormatError("icon images are 1 to 256 pixels wide and high");
        out.push_back(uint8_t(entry.Width & 0xFF));  // 256 is written as 0
        out.push_back(uint8_t(entry.Height & 0xFF));
        out.push_back(0);  // colours in the palette: none
        out.push_back(0);
        Put16(out, 1);  // planes
        Put16(out, entry.BitCount);
        Put32(out, entry.Size);
        Put16(out, entry.Id);
    }
    return out;
}

std::vector<TIconGroupEntry> ParseIconGroup(const uint8_t* data, size_t size)
{
    if (size < 6) Fail("icon group cut short", size);
    if (Get16(data) != 0 || Get16(data + 2) != 1) Fail("no icon group header", 0);
    const size_t count = Get16(data + 4);
    if (count == 0) Fail("icon group without images", 4);
    // The count is at most 65535, so the product cannot overflow. Bytes after the last entry are
    // ignored.
    if (size < 6 + count * 14) Fail("icon group cut short", size);
    std::vector<TIconGroupEntry> entries;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = data + 6 + i * 14;
        TIconGroupEntry e;
        // A side is stored in one byte, where 0 stands for 256.
        e.Width = entry[0] ? entry[0] : 256;
        e.Height = entry[1] ? entry[1] : 256;
        e.BitCount = uint16_t(Get16(entry + 6));
        e.Size = Get32(entry + 8);
        e.Id = uint16_t(Get16(entry + 12));
        entries.push_back(e);
    }
    return entries;
}

// Reads only the header, not the pixel data or checksums. Id stays 0 for the caller to set.
TIconGroupEntry PngIconEntry(const uint8_t* data, size_t size)
{
    static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 29 bytes cover the signature (8), the chunk's length and type (4 each) and the 13 bytes of
    // IHDR data, so the fixed offsets below stay in range.
    if (size < 29 || std::memcmp(data, kSignature, sizeof kSignature) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
        Fail("not a PNG image", 0);
    // PNG stores numbers high byte first: 00 00 01 00 is 256.
    const auto big32 = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; };
    const uint32_t width = big32(data + 16), height = big32(data + 20);
    if (width < 1 || width > 256 || height < 1 || height > 256)
        Fail("icon image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels", 16);
    if (size > UINT32_MAX) Fail("icon image too large", 0);
    const uint8_t depth = data[24], colour = data[25];
    static constexpr uint8_t kChannels[] = {1, 0, 3, 1, 2, 0, 4};  // by PNG colour type
    // Bits per pixel are depth times channels: type 6 at depth 8 gives 32, type 2 gives 24. Types
    // 1, 5 and those above 6 come out as 0 and are refused, as is a depth of 0.
    const uint16_t bits = colour == 3 ? depth : uint16_t(depth * (colour < 7 ? kChannels[colour] : 0));
    if (bits == 0) Fail("PNG of unknown colour type", 25);
    TIconGroupEntry entry;
    entry.Width = uint16_t(width);
    entry.Height = uint16_t(height);
    entry.BitCount = bits;
    entry.Size = uint32_t(size);
    return entry;
}

// Keeps the entries' order. Sides of 16, 32 and 128 give the first two; 128 and 256 raise the
// limit to 128 and give the first. An empty list gives an empty result.
std::vector<TIconGroupEntry> WindowIconImages(const std::vector<TIconGroupEntry>& entries)
{
    constexpr uint16_t kLargestWindowIcon = 64;
    // The longer side decides, so a 32 by 128 image counts as 128.
    auto side = [](const TIconGroupEntry& entry) { return std::max(entry.Width, entry.Height); };
    uint16_t smallest = UINT16_MAX;
    for (const TIconGroupEntry& entry : entries) smallest = std::min(smallest, side(entry));
    const uint16_t largest = std::max(kLargestWindowIcon, smallest);
    std::vector<TIconGroupEntry> images;
    for (const TIconGroupEntry& entry : entries)
        if (side(entry) <= largest) images.push_back(entry);
    return images;
}
