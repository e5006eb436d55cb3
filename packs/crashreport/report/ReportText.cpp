/*
 * Turns arbitrary bytes and numbers into report text. Printable scans left to right, copies plain
 * ASCII and whole valid UTF-8 sequences, and escapes the rest; at a high byte Utf8Length decides
 * whether a sequence can be taken. The number and padding helpers work on their own, and nothing
 * keeps state between calls.
 */
#include "packs/crashreport/report/ReportText.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at text[i], 0 when there is none.
size_t Utf8Length(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length;
    uint32_t minimum;
    // C0 and C1 could only lead overlong forms of ASCII, and F5 and above lead past U+10FFFF, so
    // neither is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, minimum = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, minimum = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, minimum = 0x10000;
    else return 0;
    if (i + length > text.size()) return 0;
    // The mask keeps the lead's payload bits. For E2 82 AC it is 0x7F >> 3 = 0x0F, leaving 2, and
    // the two following bytes bring the code to 0x20AC.
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    // C1 controls and the line and paragraph separators break lines too.
    if ((code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029) return 0;
    return length;
}

}  // namespace

std::string Printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            // Doubling keeps a backslash and an n in the input distinct from an escaped newline.
            if (c == '\\') out += '\\';
            out += char(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (const size_t length = Utf8Length(text, i)) {
                out.append(text.substr(i, length));
                i += length;
                continue;
            }
        }
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
        // After a refused sequence only one byte is consumed, so the next byte gets its own chance
        // to lead a valid one.
        ++i;
    }
    return out;
}

std::string Hex64(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string PadRight(std::string_view text, size_t width)
{
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}
