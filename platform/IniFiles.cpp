#include "platform/IniFiles.h"

#include <fstream>
#include <iterator>

#include "platform/rtl/SysUtils.h"

namespace {

std::string_view Trim(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsUtf8Text(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const auto c = uint8_t(text[i]);
        if (c == 0) return false;
        size_t extra;
        uint32_t minimum;
        if (c < 0x80) { extra = 0; minimum = 0; }
        else if ((c & 0xE0) == 0xC0) { extra = 1; minimum = 0x80; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; minimum = 0x800; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; minimum = 0x10000; }
        else return false;
        if (i + extra >= text.size() && extra) return false;
        uint32_t code = extra ? (c & (0x3F >> extra)) : c;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

TMemIniFile::TMemIniFile(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            sections_.push_back({std::string(Trim(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        const size_t equals = line.find('=');
        if (sections_.empty() || equals == std::string_view::npos) continue;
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
    std::ifstream file(path, std::ios::binary);
    if (!file) return refuse("cannot be opened");
    std::string text;
    char buffer[65536];
    while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0) {
        text.append(buffer, size_t(file.gcount()));
        if (text.size() > kMaxFileSize) return refuse("too large");
    }
    if (file.bad()) return refuse("cannot be read");
    if (!IsUtf8Text(text)) return refuse("not UTF-8 text");
    return std::make_unique<TMemIniFile>(text);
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
    for (const auto& [name, value] : found->keys)
        if (SameText(name, key)) return value;
    return fallback;
}
