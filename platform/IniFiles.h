// An INI file read into memory once. Lines are trimmed; empty lines and ";"
// comments are skipped; "[name]" opens a section (lines before the first are
// ignored); "key=value" splits at the first "=". Sections and keys compare
// without regard to ASCII letter case, and the first of equal ones wins.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TMemIniFile {
public:
    // Parses UTF-8 text (a leading byte-order mark is skipped).
    explicit TMemIniFile(std::string_view text);

    // Reads a file. Null, with the reason in `why`, when it cannot be read,
    // is larger than kMaxFileSize, or is not UTF-8 text (NUL bytes,
    // malformed sequences): a file that is half understood is not used at
    // all.
    static std::unique_ptr<TMemIniFile> Load(const std::string& path, std::string* why = nullptr);
    static constexpr size_t kMaxFileSize = 4 * 1024 * 1024;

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
