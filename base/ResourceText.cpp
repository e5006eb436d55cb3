#include "base/ResourceText.h"

#include <cstdio>

namespace {

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

bool ParseNumber(std::string_view text, int base, uint32_t limit, uint32_t& value)
{
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        value = value * uint32_t(base) + uint32_t(digit);
    }
    return value <= limit;
}

bool ParseVersion(std::string_view text, TVersionNumber& version)
{
    for (int part = 0; part < 4; ++part) {
        const size_t dot = part < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return false;
        uint32_t value;
        if (!ParseNumber(text.substr(0, dot), 10, 0xFFFF, value)) return false;
        version.Parts[part] = uint16_t(value);
        text.remove_prefix(part < 3 ? dot + 1 : dot);
    }
    return text.empty();
}

std::string Hex4(uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

}  // namespace

TVersionInfo VersionInfoFromText(std::string_view text, std::string_view fileName)
{
    TVersionInfo info;
    enum class TSection { None, Fixed, Strings, Var } section = TSection::None;
    bool haveFile = false, haveProduct = false, haveTable = false;
    size_t lineNumber = 0;
    const auto fail = [&](const std::string& what) {
        throw EResourceTextError(std::string(fileName) + ":" + std::to_string(lineNumber) + ": " + what);
    };
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') fail("section header without ]");
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            if (name == "Fixed") section = TSection::Fixed;
            else if (name == "VarFileInfo") section = TSection::Var;
            else if (name.substr(0, 15) == "StringFileInfo ") {
                if (haveTable) fail("a second string table");
                const std::string_view key = Trim(name.substr(15));
                uint32_t ignored;
                if (key.size() != 8 || !ParseNumber(key, 16, 0xFFFFFFFF, ignored))
                    fail("string table key is not 8 hexadecimal digits (language and code page)");
                info.StringTableKey = std::string(key);
                haveTable = true;
                section = TSection::Strings;
            } else fail("unknown section [" + std::string(name) + "]");
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) fail("expected key=value");
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        if (key.empty()) fail("empty key");
        if (section == TSection::None) fail("key=value before the first section");
        switch (section) {
        case TSection::None:
        case TSection::Fixed:
            if (key == "FileVersion" || key == "ProductVersion") {
                TVersionNumber& target = key == "FileVersion" ? info.FileVersion : info.ProductVersion;
                if (!ParseVersion(value, target)) fail("version is not four numbers 0 to 65535 (1.0.0.0)");
                (key == "FileVersion" ? haveFile : haveProduct) = true;
            } else if (key == "FileType") {
                if (value == "Application") info.FileType = VFT_APP;
                else if (value == "Library") info.FileType = 2;  // VFT_DLL
                else fail("file type is Application or Library");
            } else {
                fail("unknown key " + std::string(key) + " in [Fixed]");
            }
            break;
        case TSection::Strings:
            for (const auto& [existing, _] : info.Strings)
                if (existing == key) fail("key " + std::string(key) + " given twice");
            try {
                Utf8ToUtf16(key);
                Utf8ToUtf16(value);
            } catch (const EResourceFormatError&) {
                fail("text is not UTF-8");
            }
            info.Strings.emplace_back(std::string(key), std::string(value));
            break;
        case TSection::Var: {
            if (key != "Translation") fail("unknown key " + std::string(key) + " in [VarFileInfo]");
            const size_t blank = value.find(' ');
            uint32_t language, codePage;
            if (blank == std::string_view::npos || !ParseNumber(value.substr(0, blank), 16, 0xFFFF, language) ||
                !ParseNumber(Trim(value.substr(blank + 1)), 16, 0xFFFF, codePage))
                fail("translation is a language and a code page in hexadecimal (0409 04E4)");
            info.Translations.emplace_back(uint16_t(language), uint16_t(codePage));
            break;
        }
        }
    }
    if (!haveFile || !haveProduct) fail("[Fixed] needs FileVersion and ProductVersion");
    if (!haveTable) fail("no [StringFileInfo] table");
    return info;
}

std::string VersionInfoToText(const TVersionInfo& info)
{
    std::string text = "[Fixed]\nFileVersion=" + VersionNumberText(info.FileVersion) +
                       "\nProductVersion=" + VersionNumberText(info.ProductVersion) + "\nFileType=";
    text += info.FileType == VFT_APP ? "Application" : info.FileType == 2 ? "Library" : std::to_string(info.FileType);
    text += "\n";
    if (!info.StringTableKey.empty() || !info.Strings.empty()) {
        text += "[StringFileInfo " + info.StringTableKey + "]\n";
        for (const auto& [key, value] : info.Strings) text += key + "=" + value + "\n";
    }
    text += "[VarFileInfo]\n";
    for (const auto& [language, codePage] : info.Translations)
        text += "Translation=" + Hex4(language) + " " + Hex4(codePage) + "\n";
    return text;
}
