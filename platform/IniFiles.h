// An INI file read into memory once. Lines end in CR LF, LF or CR alone, as
// any editor writes them. Lines are trimmed; empty lines and ";" comments are
// skipped; "[name]" opens a section (lines before the first are ignored);
// "key=value" splits at the first "=". Sections and keys compare without
// regard to ASCII letter case, and the first of equal ones wins.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TMemIniFile {
public:
    // Parses UTF-8 text (a leading byte-order mark is skipped).
    explicit TMemIniFile(std::string_view text);

    // Reads a file as it was written: UTF-8 with or without its byte-order
    // mark, UTF-16 with its byte-order mark, and anything else as 8-bit text
    // in the user's ANSI code page (UserAnsiCodePage, the one the character
    // classes use), as files written on the old platform are. Null, with the
    // reason in `why`, only when it cannot be read or is larger than
    // kMaxFileSize, a size no language file comes near.
    static std::unique_ptr<TMemIniFile> Load(const std::string& path, std::string* why = nullptr);
    static constexpr size_t kMaxFileSize = 64 * 1024 * 1024;
    // A file's bytes, read as Load reads them (any size).
    static std::unique_ptr<TMemIniFile> FromFileBytes(std::string bytes);

    // The value, or `fallback` when the section or key is absent.
    std::string ReadString(std::string_view section, std::string_view key, const std::string& fallback) const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    const Section* FindSection(std::string_view name) const;
    std::vector<Section> sections_;
};
