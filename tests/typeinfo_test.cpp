// Enumeration names: exact and prefix-completed lookups, setting enumerated
// properties from text, and sets from text.
#include <gtest/gtest.h>

#include "base/ClassDecl.h"
#include "platform/Classes.h"
#include "tests/support/CaseNames.h"
#include "typeinfo/TypInfo.h"
#include "typeinfo/kTypeInfo.h"

namespace {

using ::TypeInfoOf;  // the overloads BP_ENUM adds here would hide the global ones

// Checks how text becomes an enumeration value, first through GetEnumValue and AddEnumPrefix
// directly, then through the published properties of a small class. The enumerations are chosen
// for their first names, since the lower-case letters that begin the first name act as the type's
// prefix. TStyled publishes one enumerated and one set property, and the property tests write by
// name and read back through its getters, mostly to show that rejected text leaves the old value
// in place.
BP_ENUM(TkCaseStyle, csMixed, csUpper, csLower)
BP_ENUM(TkStyleType, stFont, stFontStyles, stColors, stScint)
BP_ENUM(TCapitalised, Alpha, Beta)
BP_ENUM(TAllLower, abc, abd)
BP_ENUM(TOddBits, a_b, x7F)  // names whose characters differ from others in bit 5 only

struct LookupCase {
    // Only the address is kept, so the type information must live as long as the registered test
    // cases.
    const TTypeInfo* type;
    std::string name;
    // For an enumeration -1 means "not found", but for the signed boolean types it is the value of
    // True.
    int32_t expected;
};

void PrintTo(const LookupCase& c, std::ostream* os)
{
    *os << c.type->Name << " " << (c.name.empty() ? "(empty)" : c.name);
}

class GetEnumValueTest : public testing::TestWithParam<LookupCase> {};

TEST_P(GetEnumValueTest, ResolvesNamesWithAndWithoutPrefix)
{
    const LookupCase& c = GetParam();
    EXPECT_EQ(GetEnumValue(*c.type, c.name), c.expected) << c.type->Name << " '" << c.name << "'";
}

// "Mixed" lacks the prefix, becomes "csMixed" and gives 0; "CsFoo" does not begin with "cs"
// exactly, so it becomes "csCsFoo" and is not found. In the bit 5 rows '_' is 0x5F and DEL 0x7F,
// '7' is 0x37 and its partner 0x17. Their literals are split because a hex escape would otherwise
// take in the "b" or "f" that follows.
INSTANTIATE_TEST_SUITE_P(
    Names, GetEnumValueTest,
    testing::Values(
        // Exact names, any letter case.
        LookupCase{&TypeInfoOf(TkCaseStyle{}), "csMixed", 0}, LookupCase{&TypeInfoOf(TkCaseStyle{}), "CSMIXED", 0},
        LookupCase{&TypeInfoOf(TkCaseStyle{}), "csmixed", 0}, LookupCase{&TypeInfoOf(TkCaseStyle{}), "CsMixed", 0},
        // Completed with the prefix.
        LookupCase{&TypeInfoOf(TkCaseStyle{}), "Mixed", 0}, LookupCase{&TypeInfoOf(TkCaseStyle{}), "MIXED", 0},
        LookupCase{&TypeInfoOf(TkCaseStyle{}), "Lower", 2}, LookupCase{&TypeInfoOf(TkStyleType{}), "Colors", 2},
        LookupCase{&TypeInfoOf(TkStyleType{}), "FontStyles", 1}, LookupCase{&TypeInfoOf(TkStyleType{}), "Font", 0},
        // The prefix test is case-sensitive, the name match is not.
        LookupCase{&TypeInfoOf(TkCaseStyle{}), "CsFoo", -1},
        // Already prefixed, nothing to add; the empty name.
        LookupCase{&TypeInfoOf(TkCaseStyle{}), "cs", -1}, LookupCase{&TypeInfoOf(TkCaseStyle{}), "", -1},
        LookupCase{&TypeInfoOf(TkCaseStyle{}), "Bogus", -1},
        // No prefix when the first name starts with a capital.
        LookupCase{&TypeInfoOf(TCapitalised{}), "beta", 1}, LookupCase{&TypeInfoOf(TCapitalised{}), "eta", -1},
        // A first name of lower-case letters only is the prefix in full.
        LookupCase{&TypeInfoOf(TAllLower{}), "d", -1}, LookupCase{&TypeInfoOf(TAllLower{}), "ABD", 1},
        // Bit 5 folds more than letters: '_' matches DEL, '7' matches the byte 0x17.
        LookupCase{&TypeInfoOf(TOddBits{}), "a\x7F" "b", 0}, LookupCase{&TypeInfoOf(TOddBits{}), "X\x17" "f", 1},
        // Boolean: exact names only.
        LookupCase{&TypeInfoOf(false), "TRUE", 1}, LookupCase{&TypeInfoOf(false), "false", 0},
        LookupCase{&TypeInfoOf(false), "Yes", -1},
        // Signed boolean types: True is -1, numbers are taken as they are.
        LookupCase{&LongBoolTypeInfo(), "true", -1}, LookupCase{&LongBoolTypeInfo(), "False", 0},
        LookupCase{&ByteBoolTypeInfo(), "5", 5},
        // Integer types convert the text.
        LookupCase{&TypeInfoOf(int32_t{}), "-42", -42}, LookupCase{&TypeInfoOf(int32_t{}), "$10", 16}),
    PrintedCaseName());

TEST(GetEnumValue, NonIntegerTextForANumericTypeRaisesConvertError)
{
    // The signed boolean type is here because it reads text that is neither True nor False as a
    // number, so "Yes" raises an error instead of giving -1 as it does for the plain Boolean.
    for (const TTypeInfo* type : {&TypeInfoOf(int32_t{}), &WordBoolTypeInfo()}) {
        try {
            GetEnumValue(*type, "Yes");
            // Reached only when nothing was thrown. FAIL returns from the test, so the second type
            // is then not tried.
            FAIL() << type->Name;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), "'Yes' is not a valid integer value");
        }
    }
}

#if BP_ASSERTIONS
TEST(GetEnumValue, WithAssertionChecksATypeOfAnotherKindFailsAnAssertion)
{
    try {
        GetEnumValue(StringTypeInfo(), "x");
        FAIL();
    } catch (const EAssertionFailed& e) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The line number after it is left open, as it moves with edits.
        EXPECT_EQ(std::string(e.what()).rfind("Assertion failure (TypInfo.cpp, line ", 0), 0u) << e.what();
    }
}
#else
TEST(GetEnumValue, WithoutAssertionChecksATypeOfAnotherKindIsSearchedByName)
{
    // With the check compiled out, a type without enumeration names simply has no match.
    EXPECT_EQ(GetEnumValue(StringTypeInfo(), "x"), -1);
}
#endif

TEST(AddEnumPrefix, AddsOnlyAMissingNonEmptyPrefix)
{
    struct Case {
        const TTypeInfo* type;
        std::string in, out;
        bool added;
    };
    // The test for the prefix respects letter case, so "CsMixed" gets a second one. Empty text
    // becomes the bare prefix, and the plain Boolean has no prefix to add.
    for (const Case& c : {Case{&TypeInfoOf(TkCaseStyle{}), "Mixed", "csMixed", true},
                          Case{&TypeInfoOf(TkCaseStyle{}), "csMixed", "csMixed", false},
                          Case{&TypeInfoOf(TkCaseStyle{}), "CsMixed", "csCsMixed", true},
                          Case{&TypeInfoOf(TkCaseStyle{}), "", "cs", true},
                          Case{&TypeInfoOf(false), "Yes", "Yes", false},
                          Case{&TypeInfoOf(TAllLower{}), "x", "abcx", true}}) {
        // A copy, because AddEnumPrefix changes the string it is given.
        std::string name = c.in;
        EXPECT_EQ(AddEnumPrefix(*c.type, name), c.added) << c.in;
        EXPECT_EQ(name, c.out);
    }
}

class TStyled : public TPersistent {
    BP_CLASS(TStyled, TPersistent)
public:
    TkCaseStyle CharCase() const { return charCase_; }
    void SetCharCase(TkCaseStyle value) { charCase_ = value; }
    TSet<TkStyleType> Facets() const { return facets_; }
    void SetFacets(TSet<TkStyleType> value) { facets_ = value; }

private:
    // Starts at the first value, which the test with too many digits relies on to see that nothing
    // was written.
    TkCaseStyle charCase_ = csMixed;
    TSet<TkStyleType> facets_;
};

const TClassInfo& TStyled::StaticClass()
{
    // Built on the first call and then shared. The names given here are the ones the property
    // functions look up, and the set is published as an ordinal just like the enumeration.
    static const TClassInfo info = TClassDecl<TStyled>("TStyled")
        .Ord<&TStyled::CharCase, &TStyled::SetCharCase>("CharCase")
        .Ord<&TStyled::Facets, &TStyled::SetFacets>("Facets");
    return info;
}

TEST(SetEnumProp, AcceptsNamesAndInRangeDigits)
{
    TStyled styled;
    SetEnumProp(styled, "CharCase", "Upper");
    EXPECT_EQ(styled.CharCase(), csUpper);
    // Digits are taken as the ordinal itself, so "2" selects the third name.
    SetEnumProp(styled, "CharCase", "2");
    EXPECT_EQ(styled.CharCase(), csLower);
    SetEnumProp(styled, "CharCase", "csmixed");
    EXPECT_EQ(styled.CharCase(), csMixed);
}

TEST(SetEnumProp, RejectsWithTheTextGivenAndKeepsTheValue)
{
    TStyled styled;
    // Starts away from the default, so that a failed call which reset the property to csMixed
    // would show.
    styled.SetCharCase(csLower);
    // "3" is one past the last value. " 1" and "$1" are refused although integer types accept
    // "$10" in GetEnumValue: only plain digits count as a number here.
    for (const char* text : {"3", "-1", "Bogus", " 1", "$1", ""}) {
        try {
            SetEnumProp(styled, "CharCase", text);
            FAIL() << text;
        } catch (const EPropertyConvertError& e) {
            // The message repeats the caller's text as given, without an added prefix: "Bogus",
            // not "csBogus".
            EXPECT_EQ(e.Message(), std::string("Invalid property element: ") + text);
        }
        EXPECT_EQ(styled.CharCase(), csLower) << text;
    }
}

TEST(SetEnumProp, DigitsBeyondThirtyTwoBitsRaiseConvertError)
{
    TStyled styled;
    // The number does not fit 32 bits, so the conversion itself fails, before there is a value to
    // compare with the enumeration's range.
    EXPECT_THROW(SetEnumProp(styled, "CharCase", "99999999999"), EConvertError);
    EXPECT_EQ(styled.CharCase(), csMixed);
}

TEST(StringToSet, CompletesElementNamesAndNamesTheBadOne)
{
    TStyled styled;
    // Elements may be given with or without the prefix, and with a space after the comma.
    SetSetProp(styled, "Facets", "[Font, stColors]");
    EXPECT_EQ(styled.Facets(), (TSet<TkStyleType>{stFont, stColors}));
    try {
        SetSetProp(styled, "Facets", "[Font,Nope]");
        FAIL();
    } catch (const EPropertyConvertError& e) {
        EXPECT_EQ(e.Message(), "Invalid property element: Nope");
    }
    // "Font" was valid and came before the bad element, yet the set is not reduced to stFont:
    // nothing is written unless the whole text converts.
    EXPECT_EQ(styled.Facets(), (TSet<TkStyleType>{stFont, stColors}));
}

TEST(PublishedProperties, AccessByNameIgnoresLetterCaseAndRejectsUnknownNames)
{
    TStyled styled;
    EXPECT_TRUE(IsPublishedProp(styled, "charcase"));
    EXPECT_FALSE(IsPublishedProp(styled, "Colour"));
    SetOrdProp(styled, "CHARCASE", 2);
    EXPECT_EQ(GetOrdProp(styled, "CharCase"), 2);
    EXPECT_EQ(GetEnumName(TypeInfoOf(TkCaseStyle{}), 2), "csLower");
    // The argument of TypeInfoOf only selects the type; its value does not matter.
    EXPECT_EQ(GetEnumName(TypeInfoOf(true), 1), "True");
    EXPECT_THROW(GetOrdProp(styled, "Colour"), EPropertyError);
    // A property that exists but is not a string raises the same kind of error as an unknown name.
    EXPECT_THROW(GetStrProp(styled, "CharCase"), EPropertyError);
}

}  // namespace
