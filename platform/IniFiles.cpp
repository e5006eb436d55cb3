/*
 * Loads INI text in several encodings and answers lookups from memory. Load reads the bytes and
 * passes them to FromFileBytes, where TextOf turns them into UTF-8 before the constructor splits
 * them into sections and keys. Nothing changes sections_ after construction, so ReadString only
 * searches, in file order.
 */
#include "platform/IniFiles.h"

#include <fstream>
#include <iterator>

#include "base/FormStream.h"
#include "base/SysUtils.h"
#include "platform/WinNls.h"

namespace {

// Returns a view into the caller's buffer, empty when the text is all blanks; it must not outlive
// that buffer.
std::string_view Trim(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsUtf8Text(std::string_view text)
{
    // ASCII bytes are stepped over here; for the rest the loop relies on DecodeUtf8 to advance i.
    // Empty text counts as UTF-8.
    for (size_t i = 0; i < text.size();) {
        if (uint8_t(text[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c;
        if (!DecodeUtf8(text, i, c)) return false;
    }
    return true;
}

// UTF-16 after its byte-order mark, as UTF-8; an unpaired surrogate or an odd
// last byte becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    auto unit = [&](size_t i) {
        const auto first = uint8_t(bytes[i]), second = uint8_t(bytes[i + 1]);
        return char16_t(bigEndian ? (first << 8) | second : (second << 8) | first);
    };
    std::string utf8;
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        // i + 3 must be inside the text for a whole second unit to be read.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step of 2 skips the low half.
                AppendUtf8(utf8, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // Only the unpaired unit is replaced; the one after it is decoded on its own.
        AppendUtf8(utf8, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : char32_t(u));
    }
    if (i < bytes.size()) AppendUtf8(utf8, 0xFFFD);
    return utf8;
}

// The file's text as UTF-8, whatever it was written in.
std::string TextOf(std::string&& bytes)
{
    // The order matters: the UTF-16 marks can never begin valid UTF-8, and the ANSI reading comes
    // last because it has no test of its own.
    const std::string_view view = bytes;
    if (view.starts_with("\xFF\xFE")) return Utf16ToUtf8(view.substr(2), false);
    if (view.starts_with("\xFE\xFF")) return Utf16ToUtf8(view.substr(2), true);
    if (IsUtf8Text(bytes)) return std::move(bytes);
    return AnsiToUtf8(bytes, UserAnsiCodePage());
}

}  // namespace

TMemIniFile::TMemIniFile(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        const std::string_view line = Trim(text.substr(0, end));
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        // CR LF counts as one line end: in "a=1\r\nb=2" the CR is at 3, so the next line starts at
        // 5.
        if (end != std::string_view::npos && text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        text.remove_prefix(next);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            // A repeated section name gets an entry of its own, but FindSection stops at the
            // first, so keys under the later one are not found.
            sections_.push_back({std::string(Trim(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        const size_t equals = line.find('=');
        if (sections_.empty() || equals == std::string_view::npos) continue;
        // Only the first "=" splits, so "a=b=c" gives key "a" and value "b=c". The copies free the
        // object from the caller's buffer.
        sections_.back().keys.emplace_back(std::string(Trim(line.substr(0, equals))),
                                           std::string(Trim(line.substr(equals + 1))));
    }
}

std::unique_ptr<TMemIniFile> TMemIniFile::Load(const std::string& path, std::string* why)
{
    auto refuse = [&](const char* reason) {
        if (why) *why = reason;
        return std::unique_ptr<TMemIniFile>();
    };
    // Opened at its end, so that tellg gives the size.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return refuse("cannot be opened");
    const std::streamoff size = file.tellg();
    if (size < 0) return refuse("cannot be read");
    if (uint64_t(size) > kMaxFileSize) return refuse("too large");
    // What the file held when its size was taken; what it gained since is
    // not read.
    std::string text(size_t(size), '\0');
    file.seekg(0);
    file.read(text.data(), size);
    // A file that shrank meanwhile yields fewer bytes; the unread tail is cut off. Such a short
    // read does not set bad(), so it is accepted.
    text.resize(size_t(file.gcount()));
    if (file.bad()) return refuse("cannot be read");
    return FromFileBytes(std::move(text));
}

std::unique_ptr<TMemIniFile> TMemIniFile::FromFileBytes(std::string bytes)
{
    // The converted text is a temporary that lives until the constructor has returned, which is
    // long enough because the constructor copies what it keeps.
    return std::make_unique<TMemIniFile>(TextOf(std::move(bytes)));
}

const TMemIniFile::Section* TMemIniFile::FindSection(std::string_view name) const
{
    for (const Section& section : sections_)
        if (SameText(section.name, name)) return &section;
    return nullptr;
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key, const std::string& fallback) const
{
    const Section* found = FindSection(section);
    if (!found) return fallback;
    // A key present with an empty value returns that empty value, not the fallback.
    for (const auto& [name, value] : found->keys)
        if (SameText(name, key)) return value;
    return fallback;
}
