// National-language support: classification of 8-bit (ANSI) text in the
// code page of the user's locale.
//
// The user's locale is the one setlocale(LC_ALL, "") would give LC_CTYPE;
// the C library works it out, and the process's own locale is left alone.
// Its code page is the locale's character set when that is single-byte
// (ISO-8859-5, KOI8-R...); for UTF-8, other multi-byte sets and the 7-bit
// ASCII of "C" and "POSIX" it is the Windows ANSI code page of the locale's
// language (see WindowsAnsiCodePage). Bytes are decoded with iconv and
// classified with the C library's wide-character classes under C.UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Windows.h"

using WORD = uint16_t;
using DWORD = uint32_t;
using LCID = DWORD;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

// Information types; only CT_CTYPE1 is known.
inline constexpr DWORD CT_CTYPE1 = 0x0001;

// CT_CTYPE1 bits.
inline constexpr WORD C1_UPPER = 0x0001;
inline constexpr WORD C1_LOWER = 0x0002;
inline constexpr WORD C1_DIGIT = 0x0004;
inline constexpr WORD C1_SPACE = 0x0008;
inline constexpr WORD C1_PUNCT = 0x0010;
inline constexpr WORD C1_CNTRL = 0x0020;
inline constexpr WORD C1_BLANK = 0x0040;
inline constexpr WORD C1_XDIGIT = 0x0080;
inline constexpr WORD C1_ALPHA = 0x0100;

// Writes one type word per byte of src[0..count) to charTypes. A byte that
// is no character of the code page gets 0, as does a byte that only starts
// a character of a double-byte code page (each byte is classified alone).
// FALSE, writing nothing, for a locale other than LOCALE_USER_DEFAULT, an
// information type other than CT_CTYPE1, a negative count, a null pointer
// with a positive count, or a code page iconv cannot decode. A user locale
// the C library cannot load counts as "C", as setlocale(LC_ALL, "") leaves
// the process in it then.
BOOL GetStringTypeExA(LCID locale, DWORD infoType, const char* src, int count, WORD* charTypes);

// GetStringTypeExA with CT_CTYPE1 for the named locale ("ru_RU.UTF-8"; ""
// is the user's). FALSE when the C library has no locale of that name.
BOOL GetLocaleStringTypeA(const char* localeName, const char* src, int count, WORD* charTypes);

// The code page 8-bit text of the user is written in, as an iconv name: the
// one GetStringTypeExA classifies bytes in for LOCALE_USER_DEFAULT.
std::string UserAnsiCodePage();

// 8-bit text in a code page (an iconv name) as UTF-8. A byte sequence that is
// no character of the code page becomes U+FFFD; a code page iconv does not
// know is read as Windows-1252.
std::string AnsiToUtf8(std::string_view text, const std::string& codePage);

// The Windows ANSI code page, as an iconv name ("CP1251"), of the language of
// a locale named language[_territory][.codeset][@modifier]: CP1250 Central
// European, CP1251 Cyrillic, CP1253 Greek, CP1254 Turkish, CP1255 Hebrew,
// CP1256 Arabic, CP1257 Baltic, CP1258 Vietnamese, CP874 Thai, the
// double-byte CP932 Japanese, CP936 Simplified and CP950 Traditional Chinese,
// CP949 Korean; CP1252 for any other language, "C" and "POSIX" included.
std::string WindowsAnsiCodePage(std::string_view localeName);
