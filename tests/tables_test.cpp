// UTILS and dbutil: the key and modifier names, the character-class sets
// built at start-up, the separator set; and the classification behind the
// sets (GetStringTypeExA). Locale cases compile the locales they use with
// localedef into a directory of this process and point LOCPATH at it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/WinNls.h"
#include "tables/UTILS.h"
#include "tables/dbutil.h"

#ifdef __SANITIZE_ADDRESS__
// glibc's newlocale() never frees its copy of LOCPATH's search list; only
// these tests set LOCPATH.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }
#endif

namespace {

namespace fs = std::filesystem;

// --- Test support ---------------------------------------------------------------

std::vector<int> Members(const TCharSet& set)
{
    std::vector<int> codes;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end. The codes come out in ascending order, so the lists they are compared with must be
    // sorted too.
    for (int code = 0; code < 256; ++code)
        if (set.Contains(uint8_t(code))) codes.push_back(code);
    return codes;
}

// Both ends belong to the range; a single code is written with First equal to Last, as in {42,
// 42}.
struct TRange {
    int First, Last;
};

// Builds the union of the ranges, so {{'0', '9'}} gives the codes 48 to 57. The ends must lie in 0
// to 255, as the cast to uint8_t would fold 256 onto 0. A range whose First is above its Last adds
// nothing.
TCharSet Codes(std::initializer_list<TRange> ranges)
{
    TCharSet set;
    for (const TRange& range : ranges)
        for (int code = range.First; code <= range.Last; ++code) set.Include(uint8_t(code));
    return set;
}

// Sets an environment variable for the life of the object.
class TScopedEnv {
public:
    // Only the pointer to the name is kept, so the name must outlive the object, as a string
    // literal does.
    TScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        // The old value is copied before setenv() runs, since that call may invalidate the text
        // getenv() returned. For a variable that was not set, old_ stays without a value, which is
        // not the same as holding an empty string.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~TScopedEnv()
    {
        // A variable that was not set before is removed again, not left behind as empty text.
        // Objects in one scope are destroyed in reverse order, so stacked changes to the same
        // variable unwind to the first value.
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly over a value set in between.
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Locales this process compiled, in a directory removed when the tests end.
class TLocales : public ::testing::Environment {
public:
    // Empty until the first Make that has something to compile; after that the path stays the same
    // for the whole process.
    const std::string& Dir() const { return dir_; }

    // Compiles "ll_TT.CHARMAP" from the system's locale sources, once.
    ::testing::AssertionResult Make(const std::string& name)
    {
        // Only names that were made successfully are recorded, so a failed one is tried again at
        // the next request.
        if (made_.count(name)) return ::testing::AssertionSuccess();
        if (dir_.empty()) {
            // mkdtemp() replaces the six X in place, which is why it gets the string's own buffer.
            // dir_ takes the path only after success, so a failure leaves TearDown nothing to
            // remove.
            std::string pattern = (fs::temp_directory_path() / "tables_test.XXXXXX").string();
            if (!mkdtemp(pattern.data())) return ::testing::AssertionFailure() << "mkdtemp failed";
            dir_ = pattern;
        }
        // "ru_RU.KOI8-R" splits into the source ru_RU and the character map KOI8-R. The name needs
        // its dot: without one, npos + 1 wraps to 0 and the whole name would be passed as the
        // character map too.
        const size_t dot = name.find('.');
        const std::string command = "localedef -c -i " + name.substr(0, dot) + " -f " + name.substr(dot + 1) + " " +
                                    dir_ + "/" + name + " >/dev/null 2>&1";
        // localedef -c still reports warnings in its status; the locale it
        // wrote is what counts.
        std::system(command.c_str());
        // LC_CTYPE is the part of a locale that holds its character classes, the part these tests
        // depend on.
        if (!fs::exists(fs::path(dir_) / name / "LC_CTYPE"))
            return ::testing::AssertionFailure() << command << " made no locale (is the package locales installed?)";
        made_.insert(name);
        return ::testing::AssertionSuccess();
    }

    void TearDown() override
    {
        // GoogleTest calls this once after the last test, also when tests failed. The path is
        // still empty if no test asked for a locale.
        if (!dir_.empty()) fs::remove_all(dir_);
    }

private:
    std::string dir_;
    std::set<std::string> made_;
};
// GoogleTest owns the environment and deletes it, so nothing here may. Registering it while
// statics are initialised puts it in place before the tests start, which TearDown needs in order
// to be called.
TLocales& Locales = *static_cast<TLocales*>(::testing::AddGlobalTestEnvironment(new TLocales));

// --- Key and modifier names ---------------------------------------------------------

TEST(ModifierNames, NameTheShiftStateMembersInOrder)
{
    // The comparison covers order and count as well, so two swapped names fail just as a wrong one
    // does.
    const std::array<std::string_view, 7> expected = {"SHIFT", "ALT", "CTRL", "RIGHT", "LEFT", "MIDDLE", "DOUBLE"};
    EXPECT_EQ(ModifierNames, expected);
}

TEST(KeyNames, NamesByCode)
{
    // Samples named codes together with gaps beside them, so that a table shifted by one entry
    // fails: 57 has to be "9" and 58 has to be empty.
    const struct {
        int code;
        std::string_view name;
    } cases[] = {
        {0, ""},        {1, "LMB"},     {2, "RMB"},      {3, "Canc"},     {4, "MMB"},      {5, ""},
        {7, ""},        {8, "BS"},      {9, "TAB"},      {10, ""},        {12, "CLEAR"},   {13, "ENTER"},
        {16, "SHIFT"},  {17, "CTRL"},   {18, "ALT"},     {19, "PAUSE"},   {20, "CAPS"},    {21, ""},
        {27, "ESC"},    {28, ""},       {32, "SPC"},     {33, "PGUP"},    {34, "PGDN"},    {35, "END"},
        {36, "HOME"},   {37, "LEFT"},   {38, "UP"},      {39, "RIGHT"},   {40, "DOWN"},    {41, "SELCT"},
        {42, ""},       {43, "EXEC"},   {44, "PTSRC"},   {45, "INS"},     {46, "DEL"},     {47, "HELP"},
        {48, "0"},      {57, "9"},      {58, ""},        {64, ""},        {65, "A"},       {77, "M"},
        {90, "Z"},      {91, ""},       {95, ""},        {96, "KEY0"},    {105, "KEY9"},   {106, "MULT"},
        {107, "ADD"},   {108, "SEPAR"}, {109, "SUB"},    {110, "DEC"},    {111, "DIV"},    {112, "F1"},
        {123, "F12"},   {135, "F24"},   {136, ""},       {143, ""},       {144, "NUM"},    {145, "SCROL"},
        {146, ""},      {185, ""},      {186, ";"},      {187, "="},      {188, ","},      {189, "-"},
        {190, "."},     {191, "/"},     {192, "`"},      {193, ""},       {218, ""},       {219, "["},
        {220, "\\"},    {221, "]"},     {222, "'"},
    };
    // at() throws for a code past the end of the table, so a table that is too short fails the
    // test instead of being read out of bounds.
    for (const auto& c : cases) EXPECT_EQ(KeyNames.at(size_t(c.code)), c.name) << "code " << c.code;
}

TEST(KeyNames, RunsFollowTheirRule)
{
    for (int i = 0; i <= 9; ++i) {
        // The code of a digit key equals the digit's character code, so the name is that one
        // character: 53 gives "5". The second run starts at 96 and spells its names out, so 101
        // gives "KEY5".
        EXPECT_EQ(KeyNames[size_t(48 + i)], std::string(1, char('0' + i)));
        EXPECT_EQ(KeyNames[size_t(96 + i)], "KEY" + std::to_string(i));
    }
    for (int i = 0; i < 26; ++i) EXPECT_EQ(KeyNames[size_t(65 + i)], std::string(1, char('A' + i)));
    // These names count from 1, hence the offset 111: F1 is at 112 and F24 at 135.
    for (int i = 1; i <= 24; ++i) EXPECT_EQ(KeyNames[size_t(111 + i)], "F" + std::to_string(i));
}

TEST(KeyNames, ExactlyTheUnnamedCodesAreEmptyAndTheTableEndsAt222)
{
    // The gaps between the named codes, ends included. The loop below compares both ways: a name
    // inside a gap fails, and so does an empty entry outside one.
    const TCharSet unnamed = Codes({{0, 0},
                                    {5, 7},
                                    {10, 11},
                                    {14, 15},
                                    {21, 26},
                                    {28, 31},
                                    {42, 42},
                                    {58, 64},
                                    {91, 95},
                                    {136, 143},
                                    {146, 185},
                                    {193, 218}});
    // The size is settled first because the loop runs to size(): a shorter table would leave codes
    // unchecked, and one of more than 256 entries would fold codes in the cast to uint8_t.
    ASSERT_EQ(KeyNames.size(), 223u);  // codes 223 to 255 have no entry
    for (size_t code = 0; code < KeyNames.size(); ++code)
        EXPECT_EQ(KeyNames[code].empty(), unnamed.Contains(uint8_t(code))) << "code " << code;
}

// --- TCharSet -------------------------------------------------------------------------

TEST(CharSet, IncludeContainsUnionAndClearAcrossAllWords)
{
    TCharSet set;
    EXPECT_EQ(Members(set), std::vector<int>{});
    // These are the first and last code of each block of 64, where a wrong word index or shift
    // would show: 63 ends the first block and 64 begins the second.
    for (int code : {0, 63, 64, 127, 128, 191, 192, 255}) set.Include(uint8_t(code));
    set.Include(64);  // twice is once
    EXPECT_EQ(Members(set), (std::vector<int>{0, 63, 64, 127, 128, 191, 192, 255}));
    EXPECT_FALSE(set.Contains(1));
    EXPECT_FALSE(set.Contains(254));

    const TCharSet other = {1, 64, 200};
    // 1 and 200 come from the second operand alone; 64 is in both and appears once.
    EXPECT_EQ(Members(set + other), (std::vector<int>{0, 1, 63, 64, 127, 128, 191, 192, 200, 255}));
    EXPECT_EQ(Members(other), (std::vector<int>{1, 64, 200}));  // operands stay as they were
    EXPECT_TRUE(set + other == other + set);
    EXPECT_FALSE(set == other);

    set.Clear();
    // Comparing with a new set also shows bits that Clear might leave in some part of the set.
    EXPECT_TRUE(set == TCharSet());
}

// --- Sets from type words ---------------------------------------------------------------

TEST(CharClasses, FollowTheTypeBitsWithDigitsBelow128Only)
{
    // The braces set each type word to 0, so the codes not assigned below must end up in no set.
    std::array<WORD, 256> types{};
    types['A'] = C1_UPPER | C1_ALPHA | C1_XDIGIT;
    types['b'] = C1_LOWER | C1_ALPHA;
    types['7'] = C1_DIGIT | C1_XDIGIT;
    types[0xB2] = C1_DIGIT | C1_PUNCT;  // a superscript two
    types[0xE0] = C1_ALPHA;             // a letter without case
    types[0xC9] = C1_UPPER | C1_LOWER;  // both at once enters both
    types[0x01] = C1_CNTRL;
    DigitChars.Include('3');  // what was there before goes

    SetCharClasses(types);
    // Letters enter by their case bits, not by C1_ALPHA: 0xE0 carries that bit alone and appears
    // in no set, while 0xC9 lacks it and is still in AlphaChars. 0xB2 has the digit bit but lies
    // above 127, so it stays out of DigitChars and AlphaNumChars.
    EXPECT_EQ(Members(UpperChars), (std::vector<int>{'A', 0xC9}));
    EXPECT_EQ(Members(LowerChars), (std::vector<int>{'b', 0xC9}));
    EXPECT_EQ(Members(DigitChars), (std::vector<int>{'7'}));
    EXPECT_EQ(Members(AlphaChars), (std::vector<int>{'A', 'b', 0xC9}));
    EXPECT_EQ(Members(AlphaNumChars), (std::vector<int>{'7', 'A', 'b', 0xC9}));

    // Every code now claims to be a digit, yet only 0 to 127 may enter. The letters of the first
    // call must be gone, which shows that SetCharClasses replaces the sets and does not add to
    // them.
    std::array<WORD, 256> allDigits;
    allDigits.fill(C1_DIGIT);
    SetCharClasses(allDigits);
    EXPECT_EQ(Members(DigitChars), Members(Codes({{0, 127}})));
    EXPECT_EQ(Members(AlphaChars), std::vector<int>{});
    // The sets are globals that other tests in the process use too, so the made-up classes are not
    // left in them.
    UTILSFinalization();
}

// --- Start-up under the user's locale ------------------------------------------------------

struct TLocaleCase {
    const char* lcAll;             // the user's locale
    // Empty for "C", which needs no compiling, and for a locale that is meant not to be found.
    std::vector<std::string> make;  // locales to compile for it
    // Given in the codes of the case's own code page. The expected letters and alphanumeric codes
    // are computed from these two, so a new case needs no further sets.
    TCharSet upper, lower;
};

// Character classes as the C library has them for Unicode: e.g. the ordinal
// indicators U+00AA and U+00BA and the micro sign are lower case.
const TCharSet kWesternUpper = Codes({{'A', 'Z'}, {0x8A, 0x8A}, {0x8C, 0x8C}, {0x8E, 0x8E}, {0x9F, 0x9F},
                                      {0xC0, 0xD6}, {0xD8, 0xDE}});
// Not simply the upper-case set moved up by 0x20: 0xDF, the sharp s, has no partner there, 0xFF
// pairs with 0x9F, and the gap at 0xF7 is the division sign.
const TCharSet kWesternLower = Codes({{'a', 'z'}, {0x83, 0x83}, {0x9A, 0x9A}, {0x9C, 0x9C}, {0x9E, 0x9E},
                                      {0xAA, 0xAA}, {0xB5, 0xB5}, {0xBA, 0xBA}, {0xDF, 0xF6}, {0xF8, 0xFF}});

TEST(UTILSInitialization, SetsFollowTheUsersCodePage)
{
    // The cases are chosen so that one byte changes its class with the code page: 0xC1 is upper
    // case in Windows-1251 and lower case in KOI8-R, though both rows use ru_RU. Sets built from
    // the wrong code page therefore fail.
    const TLocaleCase cases[] = {
        // Windows-1252.
        {"en_US.UTF-8", {"en_US.UTF-8"}, kWesternUpper, kWesternLower},
        // Windows-1251: Cyrillic from 0xC0, the other Slavic letters below.
        {"ru_RU.UTF-8",
         {"ru_RU.UTF-8"},
         Codes({{'A', 'Z'}, {0x80, 0x81}, {0x8A, 0x8A}, {0x8C, 0x8F}, {0xA1, 0xA1}, {0xA3, 0xA3}, {0xA5, 0xA5},
                {0xA8, 0xA8}, {0xAA, 0xAA}, {0xAF, 0xAF}, {0xB2, 0xB2}, {0xBD, 0xBD}, {0xC0, 0xDF}}),
         Codes({{'a', 'z'}, {0x83, 0x83}, {0x90, 0x90}, {0x9A, 0x9A}, {0x9C, 0x9F}, {0xA2, 0xA2}, {0xB3, 0xB5},
                {0xB8, 0xB8}, {0xBA, 0xBA}, {0xBC, 0xBC}, {0xBE, 0xBF}, {0xE0, 0xFF}})},
        // A single-byte locale brings its own set: KOI8-R has lower case first.
        {"ru_RU.KOI8-R",
         {"ru_RU.KOI8-R"},
         Codes({{'A', 'Z'}, {0xB3, 0xB3}, {0xE0, 0xFF}}),
         Codes({{'a', 'z'}, {0xA3, 0xA3}, {0xC0, 0xDF}})},
        // Windows-1255: the Hebrew letters have no case.
        {"he_IL.UTF-8", {"he_IL.UTF-8"}, Codes({{'A', 'Z'}}), Codes({{'a', 'z'}, {0x83, 0x83}, {0xB5, 0xB5}})},
        // No locale of the user's own, or one the C library cannot find: 1252.
        {"C", {}, kWesternUpper, kWesternLower},
        {"xx_XX.UTF-8", {}, kWesternUpper, kWesternLower},
    };
    for (const TLocaleCase& c : cases) {
        SCOPED_TRACE(c.lcAll);
        // ASSERT_TRUE leaves the whole test, so one locale that cannot be made also skips the
        // cases after it.
        for (const std::string& name : c.make) ASSERT_TRUE(Locales.Make(name));
        // Both variables must be set before UTILSInitialization looks up the user's locale. They
        // are restored at the end of each turn, so localedef runs for the next case in the
        // original environment.
        const TScopedEnv locpath("LOCPATH", Locales.Dir());
        const TScopedEnv lcAll("LC_ALL", c.lcAll);

        UTILSInitialization();
        EXPECT_EQ(Members(UpperChars), Members(c.upper));
        EXPECT_EQ(Members(LowerChars), Members(c.lower));
        // The same ten digits for each code page; superscript digits such as 0xB2 in Windows-1252
        // do not count.
        EXPECT_EQ(Members(DigitChars), Members(Codes({{'0', '9'}})));
        EXPECT_EQ(Members(AlphaChars), Members(c.upper + c.lower));
        EXPECT_EQ(Members(AlphaNumChars), Members(c.upper + c.lower + Codes({{'0', '9'}})));
        EXPECT_FALSE((AlphaNumChars + UpperChars + LowerChars).Contains(0));
        UTILSFinalization();
    }
}

TEST(UTILSInitialization, AlphabeticCodesWithoutCaseAreInNeitherSet)
{
    ASSERT_TRUE(Locales.Make("he_IL.UTF-8"));
    const TScopedEnv locpath("LOCPATH", Locales.Dir());
    const TScopedEnv lcAll("LC_ALL", "he_IL.UTF-8");
    // The cast is needed because 0xE0 does not fit a signed char. The byte goes in by address with
    // a count of 1, so it needs no terminating zero.
    const char alef = char(0xE0);
    WORD type = 0;
    ASSERT_TRUE(GetStringTypeExA(LOCALE_USER_DEFAULT, CT_CTYPE1, &alef, 1, &type));
    // Establishes that the byte is a letter with no case bit. Without this, its absence from the
    // sets below could just as well mean that it was not classified at all.
    ASSERT_EQ(type, C1_ALPHA);

    UTILSInitialization();
    EXPECT_FALSE(AlphaChars.Contains(0xE0));
    EXPECT_FALSE(AlphaNumChars.Contains(0xE0));
    UTILSFinalization();
}

TEST(UTILSInitialization, GivesTheFurtherStateItsStartValues)
{
    // Each variable first gets a value other than its start value, so an initialisation that
    // leaves one alone fails.
    UtilsInteger = 7;
    UtilsFlag = false;
    UtilsText = "left over";
    UtilsInteger2 = 5;
    UtilsInteger3 = -5;
    UTILSInitialization();
    EXPECT_EQ(UtilsInteger, 2);
    EXPECT_TRUE(UtilsFlag);
    EXPECT_EQ(UtilsText, "");
    EXPECT_EQ(UtilsInteger2, 0);
    EXPECT_EQ(UtilsInteger3, 0);
    UTILSFinalization();
    // The union is empty only if each of the three sets is, so one comparison covers them all.
    EXPECT_EQ(Members(AlphaNumChars + UpperChars + LowerChars), std::vector<int>{});
}

TEST(dbutil, SeparatorCharsFromInitialisationToFinalisation)
{
    dbutilInitialization();
    // 29 and 30 are control codes without a printable form, hence the numbers; '|' is 124, which
    // keeps the list in the ascending order Members returns.
    EXPECT_EQ(Members(SeparatorChars), (std::vector<int>{29, 30, '|'}));
    dbutilFinalization();
    EXPECT_EQ(Members(SeparatorChars), std::vector<int>{});
}

// --- GetStringTypeExA -----------------------------------------------------------------------

TEST(GetStringTypeExA, ClassifiesEachByteInTheLocalesCodePage)
{
    // Neighbouring rows differ in a single bit where they can: C1_BLANK separates tab from
    // newline, and C1_XDIGIT separates 'F' from 'G'.
    const struct {
        const char* locale;
        int byte;
        // 0 is a proper answer, meaning that the byte alone is no character. The call still
        // succeeds then, as for 0x81 in Windows-1252.
        WORD type;
    } cases[] = {
        {"en_US.UTF-8", 0x00, C1_CNTRL},
        {"en_US.UTF-8", '\t', C1_SPACE | C1_CNTRL | C1_BLANK},
        {"en_US.UTF-8", '\n', C1_SPACE | C1_CNTRL},
        {"en_US.UTF-8", ' ', C1_SPACE | C1_BLANK},
        {"en_US.UTF-8", '!', C1_PUNCT},
        {"en_US.UTF-8", '0', C1_DIGIT | C1_XDIGIT},
        {"en_US.UTF-8", 'F', C1_UPPER | C1_XDIGIT | C1_ALPHA},
        {"en_US.UTF-8", 'G', C1_UPPER | C1_ALPHA},
        {"en_US.UTF-8", 'g', C1_LOWER | C1_ALPHA},
        {"en_US.UTF-8", 0x7F, C1_CNTRL},
        {"en_US.UTF-8", 0x80, C1_PUNCT},  // the euro sign
        {"en_US.UTF-8", 0x81, 0},         // no character in Windows-1252
        {"en_US.UTF-8", 0xC9, C1_UPPER | C1_ALPHA},
        {"en_US.UTF-8", 0xFF, C1_LOWER | C1_ALPHA},
        {"ru_RU.UTF-8", 0xC1, C1_UPPER | C1_ALPHA},  // Windows-1251
        {"ru_RU.KOI8-R", 0xC1, C1_LOWER | C1_ALPHA},  // the locale's own set
        {"he_IL.UTF-8", 0xE0, C1_ALPHA},             // Windows-1255
        // Windows-932, a byte at a time: a lead byte alone is no character,
        // a half-width katakana is one.
        {"ja_JP.UTF-8", 'A', C1_UPPER | C1_XDIGIT | C1_ALPHA},
        {"ja_JP.UTF-8", 0x82, 0},
        {"ja_JP.UTF-8", 0xB1, C1_ALPHA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " byte " + std::to_string(c.byte));
        // Has to come before Dir() is read, because the directory does not exist until the first
        // locale is compiled.
        ASSERT_TRUE(Locales.Make(c.locale));
        const TScopedEnv locpath("LOCPATH", Locales.Dir());
        const char byte = char(c.byte);
        // No row expects 0xFFFF, so a word the call left untouched cannot pass for an answer, not
        // even where 0 is expected.
        WORD type = 0xFFFF;
        ASSERT_TRUE(GetLocaleStringTypeA(c.locale, &byte, 1, &type));
        EXPECT_EQ(type, c.type);

        // The second call is given no locale name and has to find it through LC_ALL; both ways
        // must give the same type. type is reset first so that the earlier result cannot stand in
        // for the new one.
        const TScopedEnv lcAll("LC_ALL", c.locale);
        type = 0xFFFF;
        ASSERT_TRUE(GetStringTypeExA(LOCALE_USER_DEFAULT, CT_CTYPE1, &byte, 1, &type));
        EXPECT_EQ(type, c.type);
    }
}

TEST(GetStringTypeExA, WholeTextOneWordPerByteZeroByteIncluded)
{
    // The "C" locale needs no compiling, so this test also runs where localedef is not available.
    const TScopedEnv lcAll("LC_ALL", "C");
    // Not a string literal: there is no terminator, and a zero byte sits in the middle, so only
    // the count of 4 can tell where the text ends.
    const char text[] = {'a', '\0', 'B', ' '};
    // One word more than there are bytes. The fifth must still be 0xFFFF afterwards, which shows
    // that nothing is written past the count.
    std::array<WORD, 5> types;
    types.fill(0xFFFF);
    ASSERT_TRUE(GetStringTypeExA(LOCALE_USER_DEFAULT, CT_CTYPE1, text, 4, types.data()));
    EXPECT_EQ(types, (std::array<WORD, 5>{C1_LOWER | C1_XDIGIT | C1_ALPHA, C1_CNTRL, C1_UPPER | C1_XDIGIT | C1_ALPHA,
                                           C1_SPACE | C1_BLANK, 0xFFFF}));
}

TEST(GetStringTypeExA, RefusesWhatItCannotAnswerAndWritesNothing)
{
    const char text[] = "ab";
    // The first five rows each spoil one argument of an otherwise valid call, so a failure points
    // at one check. The last row shows that a count of 0 succeeds even with both pointers null.
    const struct {
        const char* what;
        LCID locale;
        DWORD infoType;
        const char* src;
        int count;
        // Says whether to pass a null output pointer; the array itself is made anew in each turn,
        // so the table cannot hold its address.
        bool toNull;
        BOOL result;
    } cases[] = {
        {"another locale", 0x0409, CT_CTYPE1, text, 2, false, 0},
        {"another information type", LOCALE_USER_DEFAULT, 2, text, 2, false, 0},
        {"a negative count", LOCALE_USER_DEFAULT, CT_CTYPE1, text, -1, false, 0},
        {"no text", LOCALE_USER_DEFAULT, CT_CTYPE1, nullptr, 2, false, 0},
        {"no output", LOCALE_USER_DEFAULT, CT_CTYPE1, text, 2, true, 0},
        {"nothing to do", LOCALE_USER_DEFAULT, CT_CTYPE1, nullptr, 0, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<WORD, 2> types = {0xFFFF, 0xFFFF};
        EXPECT_EQ(GetStringTypeExA(c.locale, c.infoType, c.src, c.count, c.toNull ? nullptr : types.data()), c.result);
        EXPECT_EQ(types, (std::array<WORD, 2>{0xFFFF, 0xFFFF}));
    }
    WORD type = 0xFFFF;
    // An unknown locale is refused when named directly, whereas the same name in LC_ALL makes
    // UTILSInitialization use Windows-1252. One check of type after both calls is enough, since
    // neither may write to it.
    EXPECT_FALSE(GetLocaleStringTypeA("xx_XX.UTF-8", text, 1, &type));
    EXPECT_FALSE(GetLocaleStringTypeA(nullptr, text, 1, &type));
    EXPECT_EQ(type, 0xFFFF);
}

TEST(WindowsAnsiCodePage, ByLanguageTerritoryAndScript)
{
    // Language alone does not always decide: sr_RS gives CP1251, its @latin form CP1250, and sr_ME
    // gives CP1250 without a modifier; zh_CN and zh_TW differ by territory. The part after the dot
    // may be absent, as in cs_CZ, and so may the territory, as in ru.
    const struct {
        const char* locale;
        const char* codePage;
    } cases[] = {
        {"en_US.UTF-8", "CP1252"},  {"de_DE.utf8", "CP1252"},        {"C", "CP1252"},
        {"C.UTF-8", "CP1252"},      {"POSIX", "CP1252"},             {"", "CP1252"},
        {"se_NO.UTF-8", "CP1252"},  {"pl_PL.UTF-8", "CP1250"},       {"cs_CZ", "CP1250"},
        {"ru_RU.UTF-8", "CP1251"},  {"uk_UA.UTF-8", "CP1251"},       {"sah_RU.UTF-8", "CP1251"},
        {"el_GR.UTF-8", "CP1253"},  {"tr_TR.UTF-8", "CP1254"},       {"he_IL.UTF-8", "CP1255"},
        {"ar_EG.UTF-8", "CP1256"},  {"lt_LT.UTF-8", "CP1257"},       {"vi_VN", "CP1258"},
        {"th_TH.UTF-8", "CP874"},   {"sr_RS.UTF-8", "CP1251"},       {"sr_RS.UTF-8@latin", "CP1250"},
        {"sr_ME.UTF-8", "CP1250"},  {"uz_UZ.UTF-8", "CP1254"},       {"uz_UZ.UTF-8@cyrillic", "CP1251"},
        {"ja_JP.UTF-8", "CP932"},   {"zh_CN.UTF-8", "CP936"},        {"zh_TW.UTF-8", "CP950"},
        {"zh_HK.UTF-8", "CP950"},   {"ko_KR.UTF-8", "CP949"},        {"ru", "CP1251"},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowsAnsiCodePage(c.locale), c.codePage) << c.locale;
}

}  // namespace
