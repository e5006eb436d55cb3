#include "platform/WinNls.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <type_traits>
#include <utility>
#include <wctype.h>

namespace {

struct TLocaleDeleter {
    void operator()(locale_t locale) const { freelocale(locale); }
};
using TLocale = std::unique_ptr<std::remove_pointer_t<locale_t>, TLocaleDeleter>;

TLocale OpenCType(const char* name) { return TLocale(newlocale(LC_CTYPE_MASK, name, locale_t(0))); }

// The user's locale, or "C" when the C library cannot load it, as
// setlocale(LC_ALL, "") leaves the process then.
TLocale OpenUserCType()
{
    TLocale user = OpenCType("");
    return user ? std::move(user) : OpenCType("C");
}

// Script modifiers and territories that change a language's code page; they
// are looked at before the language alone (kLanguageCodePages).
struct TVariantCodePage {
    std::string_view Language;
    std::string_view Territory;  // empty: any
    std::string_view Modifier;   // empty: any
    const char* CodePage;
};
constexpr TVariantCodePage kVariantCodePages[] = {
    {"sr", "", "latin", "CP1250"},
    {"sr", "ME", "", "CP1250"},  // Montenegro's locale is written in Latin
    {"az", "", "cyrillic", "CP1251"},
    {"uz", "", "cyrillic", "CP1251"},
    {"zh", "TW", "", "CP950"},
    {"zh", "HK", "", "CP950"},
    {"zh", "MO", "", "CP950"},
};

// Blank-separated language codes per code page.
constexpr std::pair<const char*, std::string_view> kLanguageCodePages[] = {
    {"CP1250", "bs cs dsb hr hsb hu pl ro sk sl sq tk"},
    {"CP1251", "ba be bg kk ky mk mn ru sah sr tg tt uk"},
    {"CP1253", "el"},
    {"CP1254", "az tr uz"},
    {"CP1255", "he yi"},
    {"CP1256", "ar fa ug ur"},
    {"CP1257", "et lt lv"},
    {"CP1258", "vi"},
    {"CP874", "th"},
    {"CP932", "ja"},
    {"CP936", "zh"},
    {"CP949", "ko"},
};

bool ListHas(std::string_view blankSeparated, std::string_view word)
{
    for (size_t begin = 0; begin < blankSeparated.size();) {
        const size_t end = std::min(blankSeparated.find(' ', begin), blankSeparated.size());
        if (blankSeparated.substr(begin, end - begin) == word) return true;
        begin = end + 1;
    }
    return false;
}

// Multi-byte sets (UTF-8, EUC-JP, GBK...) are no Windows code page; their
// language says which one the user would have. So does ASCII, the set of C
// and POSIX, which no user chose.
std::string CodePageOf(locale_t locale)
{
    const locale_t previous = uselocale(locale);
    const size_t longestCharacter = MB_CUR_MAX;
    uselocale(previous);
    const std::string_view codeset = nl_langinfo_l(CODESET, locale);
    if (longestCharacter == 1 && codeset != "ANSI_X3.4-1968") return std::string(codeset);
    return WindowsAnsiCodePage(nl_langinfo_l(_NL_LOCALE_NAME(LC_CTYPE), locale));
}

// The byte as a character on its own; false when it is none in the code page
// or only begins one (a lead byte of a double-byte code page).
bool DecodeByte(iconv_t decoder, uint8_t byte, wchar_t& c)
{
    char in = char(byte);
    wchar_t out[2];
    char* inPos = &in;
    size_t inLeft = 1;
    char* outPos = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    const bool converted = iconv(decoder, &inPos, &inLeft, &outPos, &outLeft) != size_t(-1) && inLeft == 0;
    // CP1255 and CP1258 hold a letter back in case a combining mark follows;
    // flushing lets it out and leaves the decoder fresh for the next byte.
    iconv(decoder, nullptr, nullptr, &outPos, &outLeft);
    if (!converted || outLeft != sizeof out - sizeof(wchar_t)) return false;
    c = out[0];
    return true;
}

WORD TypeOf(wchar_t c, locale_t unicode)
{
    static constexpr std::pair<int (*)(wint_t, locale_t), WORD> kClasses[] = {
        {iswupper_l, C1_UPPER}, {iswlower_l, C1_LOWER}, {iswdigit_l, C1_DIGIT},
        {iswspace_l, C1_SPACE}, {iswpunct_l, C1_PUNCT}, {iswcntrl_l, C1_CNTRL},
        {iswblank_l, C1_BLANK}, {iswxdigit_l, C1_XDIGIT}, {iswalpha_l, C1_ALPHA},
    };
    WORD type = 0;
    for (const auto& [test, bit] : kClasses)
        if (test(wint_t(c), unicode)) type |= bit;
    return type;
}

// The type words of all 256 bytes; false when iconv does not know the code
// page.
bool ClassifyCodePage(const std::string& codePage, std::array<WORD, 256>& types)
{
    const TLocale unicode = OpenCType("C.UTF-8");
    if (!unicode) return false;
    const iconv_t decoder = iconv_open("WCHAR_T", codePage.c_str());
    if (decoder == iconv_t(-1)) return false;
    for (size_t byte = 0; byte < types.size(); ++byte) {
        wchar_t c;
        types[byte] = DecodeByte(decoder, uint8_t(byte), c) ? TypeOf(c, unicode.get()) : 0;
    }
    iconv_close(decoder);
    return true;
}

bool ValidArguments(const char* src, int count, const WORD* charTypes)
{
    return count >= 0 && (count == 0 || (src && charTypes));
}

BOOL Classify(locale_t locale, const char* src, int count, WORD* charTypes)
{
    std::array<WORD, 256> types;
    if (!ClassifyCodePage(CodePageOf(locale), types)) return 0;
    for (int i = 0; i < count; ++i) charTypes[i] = types[uint8_t(src[i])];
    return 1;
}

}  // namespace

std::string WindowsAnsiCodePage(std::string_view localeName)
{
    std::string_view modifier;
    if (const size_t at = localeName.find('@'); at != std::string_view::npos) {
        modifier = localeName.substr(at + 1);
        localeName = localeName.substr(0, at);
    }
    localeName = localeName.substr(0, localeName.find('.'));
    const size_t underscore = localeName.find('_');
    const std::string_view language = localeName.substr(0, underscore);
    const std::string_view territory =
        underscore == std::string_view::npos ? std::string_view() : localeName.substr(underscore + 1);

    for (const TVariantCodePage& variant : kVariantCodePages) {
        if (variant.Language == language && (variant.Territory.empty() || variant.Territory == territory) &&
            (variant.Modifier.empty() || variant.Modifier == modifier))
            return variant.CodePage;
    }
    for (const auto& [codePage, languages] : kLanguageCodePages)
        if (ListHas(languages, language)) return codePage;
    return "CP1252";
}

BOOL GetLocaleStringTypeA(const char* localeName, const char* src, int count, WORD* charTypes)
{
    if (!localeName || !ValidArguments(src, count, charTypes)) return 0;
    const TLocale locale = OpenCType(localeName);
    return locale ? Classify(locale.get(), src, count, charTypes) : 0;
}

BOOL GetStringTypeExA(LCID locale, DWORD infoType, const char* src, int count, WORD* charTypes)
{
    if (locale != LOCALE_USER_DEFAULT || infoType != CT_CTYPE1 || !ValidArguments(src, count, charTypes)) return 0;
    const TLocale user = OpenUserCType();
    return user ? Classify(user.get(), src, count, charTypes) : 0;
}

std::string UserAnsiCodePage()
{
    const TLocale user = OpenUserCType();
    return user ? CodePageOf(user.get()) : "CP1252";
}

std::string AnsiToUtf8(std::string_view text, const std::string& codePage)
{
    iconv_t decoder = iconv_open("UTF-8", codePage.c_str());
    if (decoder == iconv_t(-1)) decoder = iconv_open("UTF-8", "CP1252");
    if (decoder == iconv_t(-1)) {
        // Without iconv's tables: every byte its own code point (Latin-1).
        std::string utf8;
        for (const char c : text) {
            const auto byte = uint8_t(c);
            if (byte < 0x80) utf8 += c;
            else utf8 += {char(0xC0 | (byte >> 6)), char(0x80 | (byte & 0x3F))};
        }
        return utf8;
    }
    std::string utf8;
    // A byte of a code page needs at most 4 bytes of UTF-8 (CP1252's are 3).
    char buffer[4096];
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(decoder, &in, &inLeft, &out, &outLeft);
        utf8.append(buffer, size_t(out - buffer));
        if (result == size_t(-1) && errno != E2BIG) {
            // No character here (EILSEQ), or the text ends inside one
            // (EINVAL): the replacement character stands for that byte.
            utf8 += "\xEF\xBF\xBD";
            ++in;
            --inLeft;
            iconv(decoder, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // Let out what a decoder still holds back (CP1255, CP1258).
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    iconv(decoder, nullptr, nullptr, &out, &outLeft);
    utf8.append(buffer, size_t(out - buffer));
    iconv_close(decoder);
    return utf8;
}
