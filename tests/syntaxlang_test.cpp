// The syntax language definitions (SyntaxLanguage) as a program carries
// them: the RCDATA resource TSYNTAXLANG compiled from
// resources/SyntaxLang.txt and embedded in this program (see
// tests/CMakeLists.txt), read back as a stream and as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/FormStream.h"
#include "base/FormText.h"
#include "platform/Resources.h"

namespace {

// --- The stream as a tree, with each value's stored kind ----------------------------

struct TItem;

// Parses the embedded resource into a tree of components, properties and values, then checks that
// tree against tables of expected names, kinds and counts. Resource() finds the bytes, Root()
// reads them through the mutually recursive ReadComponent, ReadProperties and ReadValue, and
// Languages() and Language() look into the result. The bytes and the tree are each built on first
// use and shared by the tests, which only read them, so the tests can run in any order. The stored
// kind is kept beside each value because much of what is checked is how a value is stored, not
// just what it is.
struct TValue {
    TValueType Type = TValueType::vaNull;
    // Stays 0 for values that are not integers; the table of the data module's properties relies
    // on this for its False and collection rows.
    int64_t Integer = 0;
    std::string Text;                    // strings and identifiers
    std::vector<std::string> Elements;   // sets, and lists of strings
    // Filled for lists only, one kind for each entry of Elements at the same index. Sets leave it
    // empty.
    std::vector<TValueType> ElementTypes;
    // TItem is still incomplete here. A vector member allows that, and it is what lets a value
    // hold items that hold values again.
    std::vector<TItem> Items;            // collections
};

struct TProperty {
    std::string Name;
    TValue Value;
};

// Keeps the properties in stream order, because the order itself is tested. A map would lose it.
struct TItem {
    std::vector<TProperty> Properties;

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const TProperty& p : Properties) names.push_back(p.Name);
        return names;
    }
    // Matches the exact spelling and returns the first hit, or null when there is none. The
    // pointer goes into Properties, so it is valid only while that vector is left unchanged.
    const TProperty* Find(const std::string& name) const
    {
        const auto it = std::find_if(Properties.begin(), Properties.end(), [&](auto& p) { return p.Name == name; });
        return it == Properties.end() ? nullptr : &*it;
    }
    // Throws for a missing name, so that a test cannot mistake a default value for a stored one.
    // Use Find where a property may be absent.
    const TValue& operator[](const std::string& name) const
    {
        const TProperty* property = Find(name);
        if (!property) throw std::runtime_error("no property " + name);
        return property->Value;
    }
};

struct TComponent {
    std::string ClassName, Name;
    TItem Properties;
    std::vector<TComponent> Children;
};

// Declared ahead because ReadProperties and ReadValue call each other: a collection's items are
// property lists.
TValue ReadValue(TFormInput& in);

// Expects the reader at the first property and consumes the end mark as well, so callers must not
// read that mark again. An empty list gives an empty vector.
std::vector<TProperty> ReadProperties(TFormInput& in)
{
    std::vector<TProperty> properties;
    while (!in.EndOfList()) {
        TProperty property;
        property.Name = in.ReadPropName();
        property.Value = ReadValue(in);
        properties.push_back(std::move(property));
    }
    in.ReadListEnd();
    return properties;
}

TValue ReadValue(TFormInput& in)
{
    TValue value;
    // Only peeks, so the kind is still in the stream. The simple cases leave it for ReadInteger,
    // ReadString or ReadIdent, while the set, list and collection cases must first consume it with
    // ReadValue.
    value.Type = in.PeekValue();
    switch (value.Type) {
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    // The three widths end up in the same field; only Type still tells how wide the number was
    // stored.
    case TValueType::vaInt32: value.Integer = in.ReadInteger(); break;
    case TValueType::vaString: value.Text = in.ReadString(); break;
    case TValueType::vaIdent:
    case TValueType::vaFalse:
    // True and False are read as identifiers too, so Integer remains 0 even for True. Tests look
    // at Type for them.
    case TValueType::vaTrue: value.Text = in.ReadIdent(); break;
    case TValueType::vaSet:
        in.ReadValue();
        value.Elements = in.ReadSetElements();
        break;
    case TValueType::vaList:
        in.ReadValue();
        while (!in.EndOfList()) {
            // The kind has to be noted before ReadString moves past the element.
            value.ElementTypes.push_back(in.PeekValue());
            value.Elements.push_back(in.ReadString());
        }
        in.ReadListEnd();
        break;
    case TValueType::vaCollection:
        in.ReadValue();
        while (!in.EndOfList()) {
            // Each item opens with its own list mark and ends with its own end mark, which
            // ReadProperties consumes. The end mark read after the loop belongs to the collection.
            if (in.ReadValue() != TValueType::vaList) in.Fail("collection item without a list");
            value.Items.push_back({ReadProperties(in)});
        }
        in.ReadListEnd();
        break;
    // A definition that starts to use another kind of value needs a case here; the reader cannot
    // step over a value it does not know.
    default: in.Fail("a kind of value the definitions do not use");
    }
    return value;
}

// Reads the header, the properties, then the children until the end mark. A component thus closes
// with two marks, one for the properties and one for the children; without children they follow
// each other directly.
TComponent ReadComponent(TFormInput& in)
{
    const TComponentHeader header = in.ReadComponentHeader();
    // Does not stop the reading. As Root() keeps its tree, a failure shows up only in the test
    // that reads the tree first.
    EXPECT_EQ(header.Flags, 0);
    TComponent component{header.ClassName, header.Name, {ReadProperties(in)}, {}};
    while (!in.EndOfList()) component.Children.push_back(ReadComponent(in));
    in.ReadListEnd();
    return component;
}

const TResource& Resource()
{
    // Built by the first call and kept until the program ends. If the lambda throws, nothing is
    // kept and the next call searches again, so each test that needs the resource fails with the
    // same message.
    static const TResource resource = [] {
        const std::optional<TResource> found = FindResource("TSYNTAXLANG", "RCDATA");
        if (!found) throw std::runtime_error("TSYNTAXLANG is not embedded");
        return *found;
    }();
    return resource;
}

const TComponent& Root()
{
    static const TComponent root = [] {
        TFormInput in(Resource().Data, Resource().Size);
        // The signature comes before the root component and has to be consumed first.
        in.ReadSignature();
        TComponent component = ReadComponent(in);
        // Without this check, bytes left over behind a well-formed root would go unnoticed.
        if (!in.AtEnd()) in.Fail("data after the root");
        return component;
    }();
    return root;
}

// The manager is the root's first child. The reference points into the tree kept by Root(), so it
// stays valid for the whole run.
const std::vector<TItem>& Languages() { return Root().Children.at(0).Properties["LanguageList"].Items; }

// Compares the name with its letter case and throws when there is no match, since a reference
// cannot stand for "none".
const TItem& Language(const std::string& name)
{
    for (const TItem& language : Languages())
        if (language["Name"].Text == name) return language;
    throw std::runtime_error("no language " + name);
}

std::string ReadText(const char* path)
{
    // Binary mode keeps line ends as they are in the file, which the byte-for-byte comparison with
    // the regenerated text needs. A file that cannot be opened records a failure and gives an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Calls visit(path, value) for every value in an item, collections included.
template <class Visit>
void ForEachValue(const TItem& item, const std::string& path, Visit&& visit)
{
    for (const TProperty& p : item.Properties) {
        const std::string here = path + "." + p.Name;
        // A collection is visited before the values inside it. Items add their index to the path,
        // as in "LanguageManager.LanguageList[1].Styles[0].ForeColor".
        visit(here, p.Value);
        for (size_t i = 0; i < p.Value.Items.size(); ++i)
            ForEachValue(p.Value.Items[i], here + "[" + std::to_string(i) + "]", visit);
    }
}

// --- The resource -------------------------------------------------------------------------

TEST(SyntaxLang, ResourceIsTheStreamOfItsTextDescription)
{
    // A change to the text description that alters the compiled size needs a new number here.
    EXPECT_EQ(Resource().Size, 29299u);
    const std::string source = ReadText(BP_SYNTAXLANG_SOURCE);
    const std::vector<uint8_t> compiled = FormTextToBinary(source, "SyntaxLang.txt");
    // With both end iterators given, std::equal also fails when the lengths differ, so a mere
    // common beginning does not pass.
    EXPECT_TRUE(std::equal(compiled.begin(), compiled.end(), Resource().Data, Resource().Data + Resource().Size));
    // The way back must reproduce the text exactly, layout included, so the description has to be
    // written just as FormBinaryToText writes it.
    EXPECT_EQ(FormBinaryToText(Resource().Data, Resource().Size), source);
}

TEST(SyntaxLang, DataModuleAndLanguageManager)
{
    const TComponent& root = Root();
    EXPECT_EQ(root.ClassName, "TSyntaxLang");
    EXPECT_EQ(root.Name, "SyntaxLang");
    // An ASSERT, since the next line indexes the first child and must not run without one.
    ASSERT_EQ(root.Children.size(), 1u);
    const TComponent& manager = root.Children[0];
    EXPECT_EQ(manager.ClassName, "TSciLanguageManager");
    EXPECT_EQ(manager.Name, "LanguageManager");
    EXPECT_TRUE(manager.Children.empty());

    // The data module's Left is the one integer outside the colours that
    // needs 32 bits.
    const struct {
        // Refers into the shared tree instead of copying a whole item, the language list included,
        // for each row.
        const TItem& owner;
        std::string name;
        TValueType type;
        int64_t value;
    } cases[] = {
        {root.Properties, "OldCreateOrder", TValueType::vaFalse, 0},
        {root.Properties, "Left", TValueType::vaInt32, 64890},
        {root.Properties, "Top", TValueType::vaInt16, 158},
        {root.Properties, "Height", TValueType::vaInt16, 150},
        {root.Properties, "Width", TValueType::vaInt16, 215},
        {manager.Properties, "LanguageList", TValueType::vaCollection, 0},
        {manager.Properties, "Left", TValueType::vaInt8, 48},
        {manager.Properties, "Top", TValueType::vaInt8, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The kind is checked beside the number because it shows the width chosen: 48 fits 8 bits,
        // 158 is above 127 and takes 16, and 64890 is above 32767 and takes 32.
        EXPECT_EQ(c.owner[c.name].Type, c.type);
        EXPECT_EQ(c.owner[c.name].Integer, c.value);
    }
    // Comparing the whole list of names catches an additional or moved property, which the rows
    // above would miss.
    EXPECT_EQ(root.Properties.Names(), (std::vector<std::string>{"OldCreateOrder", "Left", "Top", "Height", "Width"}));
    EXPECT_EQ(manager.Properties.Names(), (std::vector<std::string>{"LanguageList", "Left", "Top"}));
}

TEST(SyntaxLang, LanguagesInOrderWithTheirMarkersAndCounts)
{
    const struct {
        std::string name, lexer, boxStart, boxEnd, boxMiddle, block, streamStart, streamEnd;
        // Five bits count from 0 to 31, so Ruby's styles 40 and 41 need a sixth.
        int64_t styleBits;
        // The style counts include the five shared styles: JScript has 20 of its own and 25 in
        // all. A change here usually goes with one in StyleNumbersWithTheirGaps.
        size_t styles, keywordLists;
    } cases[] = {
        {"null", "null", "/*", "*/", "*", "//", "/*", "*/", 5, 5, 0},
        {"JScript", "cpp", "/*", "*/", "*", "//", "/*", "*/", 5, 25, 1},
        {"Lua", "lua", "--[[", "]]", "*", "--", "--[[", "]]", 5, 24, 6},
        {"Perl", "perl", "#", "#", "#", "#", "#", "#", 5, 36, 1},
        {"Python", "python", "#", "#", "#", "#", "/*", "*/", 5, 21, 1},
        {"Ruby", "ruby", "#", "#", "#", "#", "/*", "*/", 6, 39, 1},  // own styles go up to 41
        {"VBScript", "vbscript", "/*", "*/", "*", "'", "/*", "*/", 5, 15, 4},
    };
    const std::vector<std::string> propertyOrder = {
        "Name",          "Lexer",         "Styles",          "Keywords",           "AssignmentOperator",
        "EndOfStatementOperator", "CommentBoxStart", "CommentBoxEnd", "CommentBoxMiddle", "CommentBlock",
        "CommentAtLineStart", "CommentStreamStart", "CommentStreamEnd", "NumStyleBits"};
    // Stops the test when the counts differ, because the loop uses one index for both the table
    // and the languages. The rows must therefore stay in resource order.
    ASSERT_EQ(Languages().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const TItem& language = Languages()[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(language.Names(), propertyOrder);
        EXPECT_EQ(language["Name"].Text, c.name);
        EXPECT_EQ(language["Lexer"].Text, c.lexer);
        EXPECT_EQ(language["AssignmentOperator"].Text, "=");
        EXPECT_EQ(language["EndOfStatementOperator"].Text, ";");
        EXPECT_EQ(language["CommentBoxStart"].Text, c.boxStart);
        EXPECT_EQ(language["CommentBoxEnd"].Text, c.boxEnd);
        EXPECT_EQ(language["CommentBoxMiddle"].Text, c.boxMiddle);
        EXPECT_EQ(language["CommentBlock"].Text, c.block);
        EXPECT_EQ(language["CommentAtLineStart"].Type, TValueType::vaTrue);
        EXPECT_EQ(language["CommentStreamStart"].Text, c.streamStart);
        EXPECT_EQ(language["CommentStreamEnd"].Text, c.streamEnd);
        EXPECT_EQ(language["NumStyleBits"].Type, TValueType::vaInt8);
        EXPECT_EQ(language["NumStyleBits"].Integer, c.styleBits);
        EXPECT_EQ(language["Styles"].Items.size(), c.styles);
        // A language without keyword lists, such as "null", still stores the property, as a
        // collection with no items.
        EXPECT_EQ(language["Keywords"].Type, TValueType::vaCollection);
        EXPECT_EQ(language["Keywords"].Items.size(), c.keywordLists);
    }
}

TEST(SyntaxLang, StyleRecordsWriteOptionalPropertiesOnlyWhenSet)
{
    for (const TItem& language : Languages()) {
        for (const TItem& style : language["Styles"].Items) {
            SCOPED_TRACE(language["Name"].Text + " style " + std::to_string(style["StyleNumber"].Integer));
            std::vector<std::string> expected;
            // Whether an optional property is present is taken from the record itself, so this
            // checks its place in the order, not which styles should have it.
            if (style.Find("FontName")) expected.push_back("FontName");
            for (const char* name : {"FontSize", "FontStyles", "ForeColor", "BackColor", "CharCase"})
                expected.push_back(name);
            if (style.Find("EOLFilled")) expected.push_back("EOLFilled");
            expected.push_back("Name");
            expected.push_back("StyleNumber");
            EXPECT_EQ(style.Names(), expected);

            if (const TProperty* font = style.Find("FontName")) {
                EXPECT_EQ(font->Value.Text, "Consolas");
            } else {
                // A style that names no font must not set a size either; it stores 0.
                EXPECT_EQ(style["FontSize"].Integer, 0);
            }
            if (const TProperty* eol = style.Find("EOLFilled")) {
                // The property is written only when it is True, so a stored False would be an
                // error.
                EXPECT_EQ(eol->Value.Type, TValueType::vaTrue);
            }
            EXPECT_EQ(style["FontStyles"].Type, TValueType::vaSet);
            EXPECT_EQ(style["CharCase"].Type, TValueType::vaIdent);
            EXPECT_EQ(style["CharCase"].Text, "CASE_MIXED");
            EXPECT_EQ(style["Name"].Type, TValueType::vaString);
            EXPECT_EQ(style["StyleNumber"].Type, TValueType::vaInt8);
        }
    }
}

TEST(SyntaxLang, StyleNumbersWithTheirGaps)
{
    // Gives the numbers in stored order, unsorted, so the comparisons below also fix where the
    // shared styles stand.
    const auto numbers = [](const std::string& name) {
        std::vector<int64_t> found;
        for (const TItem& style : Language(name)["Styles"].Items) found.push_back(style["StyleNumber"].Integer);
        return found;
    };
    // Both ends are included: run(33, 37) gives the five numbers 33 to 37.
    const auto run = [](int64_t first, int64_t last) {
        std::vector<int64_t> r;
        for (int64_t n = first; n <= last; ++n) r.push_back(n);
        return r;
    };
    const auto join = [](std::initializer_list<std::vector<int64_t>> parts) {
        std::vector<int64_t> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const std::vector<int64_t> shared = run(33, 37);
    EXPECT_EQ(numbers("null"), shared);
    // JScript and Lua store the shared styles after their own; the four languages from Perl on
    // store them first. The gaps are 3 in Lua, 16 in Perl and 32 to 39 among Ruby's own styles.
    EXPECT_EQ(numbers("JScript"), join({run(0, 19), shared}));
    EXPECT_EQ(numbers("Lua"), join({run(0, 2), run(4, 19), shared}));
    EXPECT_EQ(numbers("Perl"), join({shared, run(0, 15), run(17, 31)}));
    EXPECT_EQ(numbers("Python"), join({shared, run(0, 15)}));
    EXPECT_EQ(numbers("Ruby"), join({shared, run(0, 31), {40, 41}}));
    EXPECT_EQ(numbers("VBScript"), join({shared, run(0, 9)}));
}

TEST(SyntaxLang, ColoursAreIdentifiersOrTheSmallestInteger)
{
    // Paths are collected rather than counted, so that a failure prints which values are
    // concerned.
    std::vector<std::string> sixteenBitColours, otherWideIntegers;
    // Starts at the manager's properties, which leaves out the data module's own Left, Top, Height
    // and Width.
    ForEachValue(Root().Children[0].Properties, "LanguageManager", [&](const std::string& path, const TValue& v) {
        const bool colour = path.ends_with(".ForeColor") || path.ends_with(".BackColor");
        const bool wide = v.Type == TValueType::vaInt16 || v.Type == TValueType::vaInt32;
        if (colour) {
            // An 8-bit colour would fail here: the definitions hold none that small.
            EXPECT_TRUE(v.Type == TValueType::vaInt32 || v.Type == TValueType::vaInt16 ||
                        (v.Type == TValueType::vaIdent && v.Text.starts_with("cl")))
                << path;
            if (v.Type == TValueType::vaInt16) sixteenBitColours.push_back(path);
        } else if (wide) {
            otherWideIntegers.push_back(path);
        }
    });
    // Only the data module's Left needs more than 8 bits outside the colours.
    EXPECT_EQ(otherWideIntegers, std::vector<std::string>{});

    // The one 16-bit colour: VBScript's "Date", after the five shared styles.
    const TItem& date = Language("VBScript")["Styles"].Items.at(5 + 8);
    // Index 13 is the ninth of VBScript's own styles, the one numbered 8.
    EXPECT_EQ(date["Name"].Text, "Date");
    EXPECT_EQ(date["ForeColor"].Type, TValueType::vaInt16);
    // This is 32639, just within the signed 16-bit limit of 32767. The other numeric colours, such
    // as 0xDF967A, are stored in 32 bits.
    EXPECT_EQ(date["ForeColor"].Integer, 0x007F7F);
    // One entry in all, together with the kind checked above, means that entry is this style's.
    EXPECT_EQ(sixteenBitColours.size(), 1u);

    // Shared styles: integers and identifiers side by side.
    const TItem& lineNumbers = Language("null")["Styles"].Items.at(0);
    EXPECT_EQ(lineNumbers["ForeColor"].Type, TValueType::vaInt32);
    EXPECT_EQ(lineNumbers["ForeColor"].Integer, 0xDF967A);
    EXPECT_EQ(lineNumbers["BackColor"].Integer, 0xF8E4D8);
    const TItem& okBraces = Language("null")["Styles"].Items.at(1);
    EXPECT_EQ(okBraces["ForeColor"].Text, "clWindowText");
    EXPECT_EQ(okBraces["BackColor"].Text, "clYellow");
    EXPECT_EQ(okBraces["FontStyles"].Elements, std::vector<std::string>{"fsBold"});
}

TEST(SyntaxLang, KeywordListsKeepTheirWordsAsStored)
{
    // Gathers names across the languages in stored order, so the comparison after the loop depends
    // on that order too.
    std::vector<std::string> wordless;
    for (const TItem& language : Languages()) {
        for (const TItem& list : language["Keywords"].Items) {
            const std::string name = list["Name"].Text;
            SCOPED_TRACE(language["Name"].Text + " " + name);
            const TProperty* words = list.Find("Keywords.Strings");
            if (!words) {
                wordless.push_back(name);
                // A list without words leaves the property out instead of storing an empty one,
                // which is why a stored list is expected to have at least one element.
                EXPECT_EQ(list.Names(), (std::vector<std::string>{"KeywordListNumber", "Name"}));
                continue;
            }
            EXPECT_EQ(list.Names(), (std::vector<std::string>{"KeywordListNumber", "Name", "Keywords.Strings"}));
            EXPECT_FALSE(words->Value.Elements.empty());
            for (TValueType type : words->Value.ElementTypes) EXPECT_EQ(type, TValueType::vaString);
        }
    }
    EXPECT_EQ(wordless, (std::vector<std::string>{"???", "??? 2", "User 1", "User 2", "User 3"}));

    // Returns a copy of the words, and throws for a list that has none stored.
    const auto words = [](const std::string& language, size_t list) {
        return Language(language)["Keywords"].Items.at(list)["Keywords.Strings"].Elements;
    };
    const auto count = [](const std::vector<std::string>& list, const std::string& word) {
        return std::count(list.begin(), list.end(), word);
    };
    const std::vector<std::string> luaBasic = words("Lua", 1);
    // Counts entries, not distinct words: the three words checked next stand in the list twice,
    // and each copy counts.
    EXPECT_EQ(luaBasic.size(), 56u);
    for (const char* twice : {"rawget", "rawset", "require"}) EXPECT_EQ(count(luaBasic, twice), 2) << twice;
    EXPECT_EQ(count(luaBasic, "rawegal"), 1);
    // First and last word together show that the list was not sorted on the way.
    EXPECT_EQ(luaBasic.front(), "_VERSION");
    EXPECT_EQ(luaBasic.back(), "debug");
    EXPECT_EQ(count(words("Perl", 0), "qu"), 1);
    EXPECT_EQ(count(words("Ruby", 0), "defined?"), 1);

    const struct {
        std::string language;
        size_t list;
        // The stored number is kept apart from the index so that each is checked by itself,
        // although they agree in these rows.
        int64_t number;
        std::string name;
        size_t words;
    } lists[] = {
        {"JScript", 0, 0, "Keywords", 59},
        {"Lua", 0, 0, "Keywords", 21},
        {"Lua", 2, 2, "String, (table) & math functions", 77},
        {"Lua", 3, 3, "(coroutines), I/O & system facilities", 50},
        {"Perl", 0, 0, "Keywords", 243},
        {"Python", 0, 0, "Keywords", 30},
        {"Ruby", 0, 0, "Keywords", 41},
        {"VBScript", 0, 0, "Keywords", 89},
        {"VBScript", 3, 3, "User 3", 0},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.language + " " + l.name);
        const TItem& list = Language(l.language)["Keywords"].Items.at(l.list);
        EXPECT_EQ(list["KeywordListNumber"].Integer, l.number);
        EXPECT_EQ(list["Name"].Text, l.name);
        const TProperty* stored = list.Find("Keywords.Strings");
        // An absent property counts as 0 words, which is what the row for VBScript's "User 3"
        // expects.
        EXPECT_EQ(stored ? stored->Value.Elements.size() : 0u, l.words);
    }
}

}  // namespace
