// General utilities: the names of keys and input modifiers, and the
// character classes of the user's ANSI code page, built at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/WinNls.h"

// A set of 8-bit character codes: 256 bits, bit i standing for code i.
class TCharSet {
public:
    constexpr TCharSet() = default;  // empty
    constexpr TCharSet(std::initializer_list<uint8_t> codes)
    {
        for (uint8_t code : codes) Include(code);
    }

    constexpr bool Contains(uint8_t code) const { return (words_[code / 64] >> (code % 64)) & 1; }
    constexpr void Include(uint8_t code) { words_[code / 64] |= uint64_t(1) << (code % 64); }
    constexpr void Clear() { words_ = {}; }

    // Union.
    friend constexpr TCharSet operator+(TCharSet a, const TCharSet& b)
    {
        for (size_t i = 0; i < a.words_.size(); ++i) a.words_[i] |= b.words_[i];
        return a;
    }
    friend constexpr bool operator==(const TCharSet&, const TCharSet&) = default;

private:
    std::array<uint64_t, 4> words_{};
};

// The members of an input shift state: three modifier keys, three mouse
// buttons and the double click.
extern const std::array<std::string_view, 7> ModifierNames;

// Indexed by virtual-key code 0 to 222; empty where a code has no name.
// Codes from 223 up have no entry.
extern const std::array<std::string_view, 223> KeyNames;

// Built by UTILSInitialization from the classification of every code 0 to
// 255, constant afterwards.
extern TCharSet AlphaChars;     // UpperChars + LowerChars
extern TCharSet UpperChars;     // C1_UPPER
extern TCharSet LowerChars;     // C1_LOWER
extern TCharSet DigitChars;     // C1_DIGIT, codes below 128 only
extern TCharSet AlphaNumChars;  // AlphaChars + DigitChars

// Further state for the text and key operations the program does not have;
// start-up gives it its first values and nothing here reads it.
extern int32_t UtilsInteger;  // 2
extern bool UtilsFlag;        // true
extern std::string UtilsText;
extern int32_t UtilsInteger2;
extern int32_t UtilsInteger3;

// Fills the character-class sets from one type word per code, the way
// UTILSInitialization does with the platform's classification.
void SetCharClasses(const std::array<WORD, 256>& types);

void UTILSInitialization();
// Empties the sets and releases the text.
void UTILSFinalization();
