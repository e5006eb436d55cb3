/*
 * Provides a table of key names and a group of character-class sets. The names are worked out at
 * compile time by MakeKeyNames and need no start-up call. The sets stay empty until
 * UTILSInitialization has the platform classify the 256 single-byte codes and passes the type
 * words to SetCharClasses, which derives the sets from them. UTILSFinalization empties the sets
 * again.
 */
#include "tables/UTILS.h"

#include <iterator>
#include <utility>

namespace {

constexpr std::array<std::string_view, 223> MakeKeyNames()
{
    // Value-initialised, so a code that nothing below assigns, such as 0 or 42, keeps an empty
    // name.
    std::array<std::string_view, 223> names{};
    constexpr std::string_view kDigits = "0123456789";
    constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr std::string_view kNumPad[] = {"KEY0", "KEY1", "KEY2", "KEY3", "KEY4",
                                            "KEY5", "KEY6", "KEY7", "KEY8", "KEY9"};
    constexpr std::string_view kFunction[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                              "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                              "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
    // Each one-character view points into a string literal, which outlives this function, so the
    // table may keep it.
    for (size_t i = 0; i < kDigits.size(); ++i) names[48 + i] = kDigits.substr(i, 1);
    for (size_t i = 0; i < kLetters.size(); ++i) names[65 + i] = kLetters.substr(i, 1);
    for (size_t i = 0; i < std::size(kNumPad); ++i) names[96 + i] = kNumPad[i];
    // Twenty-four names fill codes 112 to 135.
    for (size_t i = 0; i < std::size(kFunction); ++i) names[112 + i] = kFunction[i];

    // Code 222 is the last index. A larger code here would stop the build, because the index is
    // evaluated at compile time.
    constexpr std::pair<uint8_t, std::string_view> kOthers[] = {
        {1, "LMB"},      {2, "RMB"},    {3, "Canc"},   {4, "MMB"},    {8, "BS"},     {9, "TAB"},
        {12, "CLEAR"},   {13, "ENTER"}, {16, "SHIFT"}, {17, "CTRL"},  {18, "ALT"},   {19, "PAUSE"},
        {20, "CAPS"},    {27, "ESC"},   {32, "SPC"},   {33, "PGUP"},  {34, "PGDN"},  {35, "END"},
        {36, "HOME"},    {37, "LEFT"},  {38, "UP"},    {39, "RIGHT"}, {40, "DOWN"},  {41, "SELCT"},
        {43, "EXEC"},    {44, "PTSRC"}, {45, "INS"},   {46, "DEL"},   {47, "HELP"},  {106, "MULT"},
        {107, "ADD"},    {108, "SEPAR"}, {109, "SUB"}, {110, "DEC"},  {111, "DIV"},  {144, "NUM"},
        {145, "SCROL"},  {186, ";"},    {187, "="},    {188, ","},    {189, "-"},    {190, "."},
        {191, "/"},      {192, "`"},    {219, "["},    {220, "\\"},   {221, "]"},    {222, "'"},
    };
    for (const auto& [code, name] : kOthers) names[code] = name;
    return names;
}

}  // namespace

const std::array<std::string_view, 7> ModifierNames = {"SHIFT", "ALT", "CTRL", "RIGHT", "LEFT", "MIDDLE", "DOUBLE"};

// constinit makes the build fail unless the table is computed at compile time, so initialisers of
// other static objects can read it in any order.
constinit const std::array<std::string_view, 223> KeyNames = MakeKeyNames();

TCharSet AlphaChars;
TCharSet UpperChars;
TCharSet LowerChars;
TCharSet DigitChars;
TCharSet AlphaNumChars;

int32_t UtilsInteger = 0;
bool UtilsFlag = false;
std::string UtilsText;
int32_t UtilsInteger2 = 0;
int32_t UtilsInteger3 = 0;

void SetCharClasses(const std::array<WORD, 256>& types)
{
    // Include only adds, so the sets are emptied first and a second call replaces the classes of
    // the first.
    UpperChars.Clear();
    LowerChars.Clear();
    DigitChars.Clear();
    for (size_t code = 0; code < types.size(); ++code) {
        if (types[code] & C1_UPPER) UpperChars.Include(uint8_t(code));
        if (types[code] & C1_LOWER) LowerChars.Include(uint8_t(code));
        // Code pages call some codes above ASCII digits too (superscripts);
        // the set keeps to "0" to "9" and whatever else ASCII offers.
        if ((types[code] & C1_DIGIT) && code < 128) DigitChars.Include(uint8_t(code));
    }
    // AlphaNumChars reads the AlphaChars assigned just before it, so these two lines must keep
    // their order.
    AlphaChars = UpperChars + LowerChars;
    AlphaNumChars = AlphaChars + DigitChars;
}

void UTILSInitialization()
{
    UtilsText.clear();
    UtilsInteger = 2;
    UtilsInteger2 = 0;
    UtilsInteger3 = 0;
    UtilsFlag = true;

    std::array<char, 256> codes;
    // Position equals code, which lets SetCharClasses take the index of a type word as its
    // character.
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = char(i);
    // Zeroed so that a failed call leaves every set empty; its result says
    // nothing the sets could use.
    std::array<WORD, 256> types{};
    GetStringTypeExA(LOCALE_USER_DEFAULT, CT_CTYPE1, codes.data(), int(codes.size()), types.data());
    SetCharClasses(types);
}

void UTILSFinalization()
{
    AlphaChars.Clear();
    UpperChars.Clear();
    LowerChars.Clear();
    DigitChars.Clear();
    AlphaNumChars.Clear();
    UtilsText = std::string();  // releases the text's memory, clear() may keep it
}
