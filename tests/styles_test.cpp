// The style model: inheritance, the default-font rule, bindings, change
// notices and their coalescing in window queues, the style lock, the state
// after start-up and what finalisation frees.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/CustomForm.h"
#include "framework/Lister.h"
#include "platform/ExtCtrls.h"
#include "styles/kStyleSample.h"
#include "styles/kStyles.h"
#include "tests/support/CaseNames.h"
#include "tests/support/HeadlessWidgetSet.h"
#include "typeinfo/TypInfo.h"

namespace {

// Counts OnChange calls and remembers the senders.
class TChangeLog : public TObject {
public:
    // Pairs the log's own address with a lambda that captures nothing, which makes the downcast
    // valid. The event holds a bare pointer, so a style must not report a change after its log is
    // gone.
    TNotifyEvent Event() { return {this, [](TObject& self, TObject* sender) {
                                       static_cast<TChangeLog&>(self).senders.push_back(sender);
                                   }}; }
    // One element per call, so the size tells how often OnChange ran.
    std::vector<TObject*> senders;
};

// The style notices pending for a window, taken out of the queue.
std::vector<TkStyle*> TakeNotices(HWND hwnd)
{
    // The message filter takes style notices alone and leaves other messages queued. The pointers
    // may belong to freed styles, so callers compare them and must not follow them. Tests also
    // call this to empty the queue before the change they measure.
    std::vector<TkStyle*> styles;
    TMsg msg;
    while (PeekMessageA(&msg, hwnd, WM_KSTYLECHANGED, WM_KSTYLECHANGED, PM_REMOVE)) {
        EXPECT_EQ(msg.wParam, WPARAM(0));
        styles.push_back(reinterpret_cast<TkStyle*>(msg.lParam));
    }
    return styles;
}

// Every published value of a style, as text.
std::vector<std::string> Snapshot(const TkStyle& style)
{
    // One "name=value" entry per property that has an ordinal or string getter, in declaration
    // order. Two snapshots can then be compared as a whole to see whether a write had a visible
    // effect.
    std::vector<std::string> values;
    for (const TPropInfo& prop : TkStyle::StaticClass().Props) {
        if (prop.GetOrd) values.push_back(prop.Name + "=" + std::to_string(prop.GetOrd(style)));
        if (prop.GetStr) values.push_back(prop.Name + "=" + prop.GetStr(style));
    }
    return values;
}

// Surrounds a test with start-up and finalisation, so it begins with the default category and
// style alone. Styles and categories made with new belong to the registries and are freed by
// finalisation, while the windows belong to the fixture.
class StylesTest : public testing::Test {
protected:
    StylesTest() { kStylesInitialization(); }
    ~StylesTest() override
    {
        // The order matters. Windows go first, while the registries they leave still exist. The
        // queue is then emptied, as its notices carry pointers to styles that finalisation frees.
        windows_.clear();
        while (PeekMessageA(nullptr, 0, 0, 0, PM_REMOVE)) {
        }
        // The lock is global, and the lock test ends with it set, so it is released here before
        // the next test starts.
        SetStyleLock(false);
        kStylesFinalization();
    }
    // A registered window, with its window made.
    HWND NewWindow()
    {
        // Asking for the handle creates the window, and that registers the sample. Constructing it
        // is not enough.
        windows_.push_back(std::make_unique<TkStyleSample>(nullptr));
        return windows_.back()->Handle();
    }
    // A style under the default style; the registry owns it.
    static TkStyle* NewStyle(const std::string& name = "s") { return new TkStyle(name, 1); }

    std::vector<std::unique_ptr<TkStyleSample>> windows_;
};

// --- Start-up and type information -------------------------------------------

TEST_F(StylesTest, StartUpMakesTheDefaultCategoryAndStyle)
{
    TkStyleCategory* general = DefaultCategory();
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->Name(), "General");
    EXPECT_TRUE(general->IsGlobal());
    EXPECT_EQ(general->ID(), 0);
    EXPECT_EQ(general->SampleText(), "");
    // Numbers are handed out in order of creation, and the default category took 0. This one stays
    // registered, which is why two categories are counted below.
    EXPECT_EQ((new TkStyleCategory("Next", false))->ID(), 1);

    const TkStyle* style = DefaultStyle();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->Name(), "Default");
    // 32 is the number that makes a style a root, hence the missing parent. With nothing to
    // inherit from, the default style holds real colours, font name and size.
    EXPECT_EQ(style->StyleNum(), 32);
    EXPECT_EQ(style->Parent(), nullptr);
    EXPECT_EQ(style->BackColor(), clWindow);
    EXPECT_EQ(style->ForeColor(), clWindowText);
    EXPECT_FALSE(style->DefaultFont());
    EXPECT_EQ(style->FontName(), "Courier New");
    EXPECT_EQ(style->FontSize(), 10);
    EXPECT_TRUE(style->Visible());
    EXPECT_FALSE(style->EOLFilled());
    EXPECT_FALSE(style->ReadOnly());
    EXPECT_FALSE(style->HotSpot());
    EXPECT_EQ(style->CharCase(), csMixed);
    EXPECT_TRUE(style->FontStyle().Empty());
    EXPECT_EQ(style->SyntaxStyle(), (TkStyleSet{stFont, stFontStyles, stColors, stScint}));
    EXPECT_EQ(style->Category(), 0);

    EXPECT_EQ(CategoryRegistry()->Count(), 2);
    EXPECT_EQ(StyleRegistry()->Get(0), style);
    EXPECT_EQ(StyleWindowRegistry()->Count(), 0);
    EXPECT_FALSE(StyleLock());
}

TEST_F(StylesTest, PropertiesAreDeclaredInOrderWithTheirDefaults)
{
    struct Declared {
        std::string name;
        // Empty for a property declared without a default value, which differs from a default of
        // 0.
        std::optional<int64_t> defaultValue;
    };
    // Compared by position, so the declaration order counts too. Adding or moving a published
    // property means changing this list.
    const std::vector<Declared> expected = {
        {"BackColor", clDefault}, {"Category", {}}, {"CharCase", csMixed}, {"EOLFilled", 0},
        {"FontName", {}},         {"FontSize", {}}, {"FontStyle", {}},     {"ReadOnly", 0},
        {"DefaultFont", 1},       {"ForeColor", clDefault}, {"HotSpot", 0}, {"Name", {}},
        {"StyleNum", {}},         {"Visible", 1},   {"SyntaxStyle", {}},   {"OnChange", {}}};
    const auto& props = TkStyle::StaticClass().Props;
    ASSERT_EQ(props.size(), expected.size());
    for (size_t i = 0; i < props.size(); ++i) {
        EXPECT_EQ(props[i].Name, expected[i].name);
        EXPECT_EQ(props[i].Default, expected[i].defaultValue) << expected[i].name;
    }
}

struct EnumPropCase {
    std::string prop;
    std::string text;
    int64_t expected;
};

// GoogleTest finds this overload by the argument's type and prints the case with it instead of its
// raw bytes.
void PrintTo(const EnumPropCase& c, std::ostream* os) { *os << c.prop << " " << c.text; }

class StyleEnumPropTest : public StylesTest, public testing::WithParamInterface<EnumPropCase> {};

TEST_P(StyleEnumPropTest, EnumeratedValuesResolveWithPrefixCompletion)
{
    const EnumPropCase& c = GetParam();
    TkStyle* style = NewStyle();
    const TPropInfo* prop = GetPropInfo(*style, c.prop);
    ASSERT_NE(prop, nullptr);
    // Sets are written as a bracketed list and need their own setter. The other cases, the boolean
    // included, go through the enumeration setter.
    if (prop->PropType->Kind == TTypeKind::Set) SetSetProp(*style, c.prop, c.text);
    else SetEnumProp(*style, c.prop, c.text);
    // Sets and enumerations are both read back as a number. For a set that is its bit mask, which
    // the cases build with Mask().
    EXPECT_EQ(GetOrdProp(*style, c.prop), c.expected);
}

// The rows cover a full name, a name without its prefix, another letter case, and lists with and
// without a space after the comma.
INSTANTIATE_TEST_SUITE_P(
    Values, StyleEnumPropTest,
    testing::Values(EnumPropCase{"CharCase", "csUpper", csUpper}, EnumPropCase{"CharCase", "Lower", csLower},
                    EnumPropCase{"CharCase", "MIXED", csMixed},
                    EnumPropCase{"SyntaxStyle", "[Font, Colors]", (TkStyleSet{stFont, stColors}).Mask()},
                    EnumPropCase{"SyntaxStyle", "[stScint,FontStyles]", (TkStyleSet{stScint, stFontStyles}).Mask()},
                    EnumPropCase{"EOLFilled", "True", 1}),
    PrintedCaseName());

TEST_F(StylesTest, TypesArePublishedUnderTheirNames)
{
    EXPECT_EQ(TypeInfoOf(TkCaseStyle{}).Name, "TkCaseStyle");
    EXPECT_EQ(TypeInfoOf(TkStyleType{}).Name, "TkStyleType");
    EXPECT_EQ(GetPropInfo(*DefaultStyle(), "SyntaxStyle")->PropType->Name, "TkStyleSet");
    // Found without its "st" prefix, as with the properties above.
    EXPECT_EQ(GetEnumValue(TypeInfoOf(TkStyleType{}), "Scint"), stScint);
}

// --- Parent, inheritance and the default-font rule ------------------------------

struct ParentCase {
    int32_t styleNum;
    bool passParent;
    bool expectGiven;    // the parent passed
    bool expectDefault;  // the default style
};

void PrintTo(const ParentCase& c, std::ostream* os)
{
    *os << "number " << c.styleNum << (c.passParent ? " with parent" : " without parent");
}

class StyleParentTest : public StylesTest, public testing::WithParamInterface<ParentCase> {};

// The number decides before the argument does: 32 gives no parent even if one is passed. With
// another number the passed parent is used, or the default style if there is none.
TEST_P(StyleParentTest, StyleNumber32IsARootWhateverIsPassed)
{
    const ParentCase& c = GetParam();
    TkStyle* given = NewStyle("given");
    auto* style = new TkStyle("x", c.styleNum, c.passParent ? given : nullptr);
    // With both flags false a root is expected, so the result is null.
    const TkStyle* expected = c.expectGiven ? given : c.expectDefault ? DefaultStyle() : nullptr;
    EXPECT_EQ(style->Parent(), expected);
}

// 31 and 33 lie on either side of the special number, and 0 shows that it is no exception of its
// own.
INSTANTIATE_TEST_SUITE_P(Numbers, StyleParentTest,
                         testing::Values(ParentCase{32, true, false, false}, ParentCase{32, false, false, false},
                                         ParentCase{31, true, true, false}, ParentCase{33, false, false, true},
                                         ParentCase{0, false, false, true}),
    PrintedCaseName());

// Holds member pointers, so that one test body runs for the background and the text colour.
struct ColourCase {
    const char* name;
    TColor (TkStyle::*get)() const;
    void (TkStyle::*set)(TColor);
    TColor (TkStyle::*stored)() const;
    // What a new root reports before its colour is set. The child is later given the same colour
    // explicitly.
    TColor rootColour;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class StyleColourTest : public StylesTest, public testing::WithParamInterface<ColourCase> {};

TEST_P(StyleColourTest, ChildInheritsUntilItHoldsAColourOfItsOwn)
{
    const ColourCase& c = GetParam();
    auto* root = new TkStyle("root", 32);
    auto* child = new TkStyle("child", 1, root);
    EXPECT_EQ((child->*c.get)(), c.rootColour);
    // The getter resolves the colour through the parent, while the stored value keeps clDefault,
    // which means "as the parent".
    EXPECT_EQ((child->*c.stored)(), clDefault);

    // The parent's current value is stored as it is, yet reported as the
    // parent's while they agree.
    (child->*c.set)(c.rootColour);
    EXPECT_EQ((child->*c.stored)(), clDefault);

    (root->*c.set)(clRed);
    // The child did hold the colour it was given. Now that the root is red the two differ, so the
    // getter and the stored value both give the child's own colour.
    EXPECT_EQ((child->*c.get)(), c.rootColour);
    EXPECT_EQ((child->*c.stored)(), c.rootColour);

    // Back to clDefault: the parent's colour shows through again.
    (child->*c.set)(clDefault);
    EXPECT_EQ((child->*c.get)(), clRed);
    EXPECT_EQ((root->*c.stored)(), clRed);  // a root stores what it holds
}

INSTANTIATE_TEST_SUITE_P(
    Colours, StyleColourTest,
    testing::Values(ColourCase{"back", &TkStyle::BackColor, &TkStyle::SetBackColor, &TkStyle::StoredBackColor, clWindow},
                    ColourCase{"fore", &TkStyle::ForeColor, &TkStyle::SetForeColor, &TkStyle::StoredForeColor,
                               clWindowText}),
    [](const auto& info) { return std::string(info.param.name); });

struct FontNameCase {
    std::string set;
    bool defaultFont;
    std::string afterParentChange;
};

void PrintTo(const FontNameCase& c, std::ostream* os) { *os << (c.set.empty() ? "(empty)" : c.set); }

class StyleFontNameTest : public StylesTest, public testing::WithParamInterface<FontNameCase> {};

// Giving a child exactly its parent's font name, or an empty one, makes it follow the parent.
// Changing the default style's font afterwards shows whether it really does.
TEST_P(StyleFontNameTest, ParentsExactNameMakesTheChildFollowIt)
{
    const FontNameCase& c = GetParam();
    TkStyle* child = NewStyle();
    child->SetFontName(c.set);
    EXPECT_EQ(child->DefaultFont(), c.defaultFont);
    DefaultStyle()->SetFontName("Arial");
    EXPECT_EQ(child->FontName(), c.afterParentChange);
}

// The comparison is case-sensitive: "courier new" counts as a name of the child's own and stays
// when the parent turns to Arial.
INSTANTIATE_TEST_SUITE_P(Names, StyleFontNameTest,
                         testing::Values(FontNameCase{"Courier New", true, "Arial"},
                                         FontNameCase{"courier new", false, "courier new"},
                                         FontNameCase{"", true, "Arial"}, FontNameCase{"Times", false, "Times"}),
    PrintedCaseName());

TEST_F(StylesTest, RootWithAnEmptyFontNameReportsIt)
{
    auto* root = new TkStyle("root", 32);
    root->SetFontName("Tahoma");
    EXPECT_FALSE(root->DefaultFont());
    root->SetFontName("");
    EXPECT_TRUE(root->DefaultFont());
    // A root has no parent to take a name from, so the empty name itself is returned.
    EXPECT_EQ(root->FontName(), "");
}

TEST_F(StylesTest, FontSizeZeroIsTheParents)
{
    // A new child holds size 0 and looks its parent up at each reading, so it follows the default
    // style from 10 to 14 until it gets 9 as its own.
    TkStyle* child = NewStyle();
    EXPECT_EQ(child->FontSize(), 10);
    DefaultStyle()->SetFontSize(14);
    EXPECT_EQ(child->FontSize(), 14);
    child->SetFontSize(9);
    EXPECT_EQ(child->FontSize(), 9);
}

// --- Change notices --------------------------------------------------------------

struct WriteCase {
    const char* name;
    std::function<void(TkStyle&)> write;
    bool notifies;    // on an unbound child of the default style, unlocked
    bool changes;     // some published value differs afterwards
    bool plainField;  // not held back by the style lock
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// One table for the unbound, locked and bound tests. It is static, so the returned reference stays
// valid while the test cases are being built. A new setter belongs here to be covered by all
// three.
const std::vector<WriteCase>& Writes()
{
    // The flags assume a new child of the default style, which holds clDefault, size 0 and a set
    // DefaultFont flag. Writing those values again changes nothing and must stay silent. Name and
    // StyleNum change without a notice but are frozen by the lock. Category and SyntaxStyle
    // neither notify nor obey the lock.
    static const std::vector<WriteCase> writes = {
        {"BackColor", [](TkStyle& s) { s.SetBackColor(clRed); }, true, true, false},
        {"BackColorUnchanged", [](TkStyle& s) { s.SetBackColor(clDefault); }, false, false, false},
        {"ForeColor", [](TkStyle& s) { s.SetForeColor(clBlue); }, true, true, false},
        {"FontName", [](TkStyle& s) { s.SetFontName("Arial"); }, true, true, false},
        {"FontSize", [](TkStyle& s) { s.SetFontSize(12); }, true, true, false},
        {"FontSizeUnchanged", [](TkStyle& s) { s.SetFontSize(0); }, false, false, false},
        {"FontStyle", [](TkStyle& s) { s.SetFontStyle({fsBold}); }, true, true, false},
        {"CharCase", [](TkStyle& s) { s.SetCharCase(csUpper); }, true, true, false},
        {"EOLFilled", [](TkStyle& s) { s.SetEOLFilled(true); }, true, true, false},
        {"HotSpot", [](TkStyle& s) { s.SetHotSpot(true); }, true, true, false},
        {"ReadOnly", [](TkStyle& s) { s.SetReadOnly(true); }, true, true, false},
        {"Visible", [](TkStyle& s) { s.SetVisible(false); }, true, true, false},
        {"DefaultFont", [](TkStyle& s) { s.SetDefaultFont(false); }, true, true, false},
        {"Name", [](TkStyle& s) { s.SetName("renamed"); }, false, true, false},
        {"StyleNum", [](TkStyle& s) { s.SetStyleNum(7); }, false, true, false},
        {"Category", [](TkStyle& s) { s.SetCategory(3); }, false, true, true},
        {"SyntaxStyle", [](TkStyle& s) { s.SetSyntaxStyle({stFont}); }, false, true, true},
    };
    return writes;
}

class StyleWriteTest : public StylesTest, public testing::WithParamInterface<WriteCase> {};

TEST_P(StyleWriteTest, EffectiveChangesNotifyOnceRenamingDoesNot)
{
    const WriteCase& c = GetParam();
    TkStyle* style = NewStyle();
    const HWND window = NewWindow();
    TChangeLog log;
    style->SetOnChange(log.Event());
    // Taken after the style is complete, so a difference later comes from the write under test.
    const std::vector<std::string> before = Snapshot(*style);

    c.write(*style);

    // One call or more counts as notified, and the sender must be the style itself. The window has
    // to hold exactly one notice, since a newer one for the same style replaces the one queued.
    EXPECT_EQ(!log.senders.empty(), c.notifies);
    for (TObject* sender : log.senders) EXPECT_EQ(sender, style);
    EXPECT_EQ(TakeNotices(window), c.notifies ? std::vector<TkStyle*>{style} : std::vector<TkStyle*>{});
    EXPECT_EQ(Snapshot(*style) != before, c.changes);
}

TEST_P(StyleWriteTest, StyleLockFreezesSettersAndTheBroadcast)
{
    const WriteCase& c = GetParam();
    TkStyle* style = NewStyle();
    const HWND window = NewWindow();
    TChangeLog log;
    style->SetOnChange(log.Event());
    const std::vector<std::string> before = Snapshot(*style);

    SetStyleLock(true);
    c.write(*style);
    // Called directly as well, because the lock has to stop the broadcast itself and not just the
    // setters that lead to it.
    BroadcastStyleChange(*style);

    EXPECT_TRUE(log.senders.empty());
    EXPECT_TRUE(TakeNotices(window).empty());
    // Under the lock, a visible change is expected from the plain fields alone.
    EXPECT_EQ(Snapshot(*style) != before, c.plainField);
}

INSTANTIATE_TEST_SUITE_P(Writes, StyleWriteTest, testing::ValuesIn(Writes()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StylesTest, NoticeIsPostedBeforeOnChangeRuns)
{
    // Whether the window's notice is already queued when OnChange runs.
    struct TWatch : TObject {
        // Set after the window is made. The handler needs it to look into the right queue.
        HWND window = 0;
        std::vector<bool> noticeQueued;
        static void Handle(TObject& self, TObject*)
        {
            auto& watch = static_cast<TWatch&>(self);
            // PM_NOREMOVE leaves the notice in place. The result is true when the broadcast came
            // before OnChange.
            watch.noticeQueued.push_back(
                PeekMessageA(nullptr, watch.window, WM_KSTYLECHANGED, WM_KSTYLECHANGED, PM_NOREMOVE));
        }
    } watch;
    TkStyle* style = NewStyle();
    watch.window = NewWindow();
    // Starts from an empty queue, so a notice seen by the handler can only come from the
    // SetFontSize below.
    TakeNotices(watch.window);
    style->SetOnChange({&watch, &TWatch::Handle});
    style->SetFontSize(15);
    // A single true element: OnChange ran once, and the notice was already there.
    EXPECT_EQ(watch.noticeQueued, std::vector<bool>{true});
}

TEST_F(StylesTest, StylesAndCategoriesLeaveTheirRegistriesWhenFreed)
{
    auto* category = new TkStyleCategory("Comments", false);
    TkStyle* style = NewStyle();
    // Index 1, as the default category and the default style each hold index 0 of their registry.
    EXPECT_EQ(CategoryRegistry()->IndexOf(category), 1);
    EXPECT_EQ(StyleRegistry()->IndexOf(style), 1);
    // Deleting them by hand is allowed: they take themselves out of the registry, so finalisation
    // does not free them a second time.
    delete category;
    delete style;
    EXPECT_EQ(CategoryRegistry()->Count(), 1);
    EXPECT_EQ(StyleRegistry()->Count(), 1);
}

TEST_F(StylesTest, StyleMadeUnderTheLockStillStartsFromItsDefaults)
{
    const HWND window = NewWindow();
    // The constructor has to set its initial values without being stopped by the lock that freezes
    // the setters. Otherwise the root would lack its colours and size.
    SetStyleLock(true);
    auto* root = new TkStyle("root", 32);
    TkStyle* child = NewStyle();
    SetStyleLock(false);
    EXPECT_EQ(root->BackColor(), clWindow);
    EXPECT_EQ(root->FontSize(), 10);
    EXPECT_TRUE(root->Visible());
    EXPECT_TRUE(child->DefaultFont());
    EXPECT_EQ(child->FontName(), "Courier New");
    EXPECT_TRUE(TakeNotices(window).empty());
}

// --- Broadcast -------------------------------------------------------------------

struct SequenceCase {
    // A letter names a style and may occur more than once. The string is the order of the writes.
    std::string changes;  // one letter per changed style
    std::string queue;    // the notices each window holds afterwards
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.changes; }

class BroadcastTest : public StylesTest, public testing::WithParamInterface<SequenceCase> {};

TEST_P(BroadcastTest, EachWindowHoldsOneNoticePerStyleInOrderOfLastChange)
{
    const SequenceCase& c = GetParam();
    const HWND first = NewWindow();
    const HWND second = NewWindow();
    std::map<char, TkStyle*> styles;
    // A repeated letter reuses its style. The styles are made before the queues are emptied, so
    // creation cannot affect what is measured.
    for (char name : c.changes)
        if (!styles.count(name)) styles[name] = NewStyle(std::string(1, name));
    TakeNotices(first);
    TakeNotices(second);

    // The size grows with each write, starting at 21, so every write is a real change. Writing the
    // same size twice would post nothing and spoil the sequence.
    int size = 20;
    for (char name : c.changes) styles[name]->SetFontSize(++size);

    std::vector<TkStyle*> expected;
    for (char name : c.queue) expected.push_back(styles[name]);
    EXPECT_EQ(TakeNotices(first), expected);
    EXPECT_EQ(TakeNotices(second), expected);
}

// For "ABBAAC" the queue goes A, AB, AB, BA, BA, BAC: a repeated change removes the style's older
// notice and puts the new one at the end.
INSTANTIATE_TEST_SUITE_P(Sequences, BroadcastTest,
                         testing::Values(SequenceCase{"AAA", "A"}, SequenceCase{"ABA", "BA"},
                                         SequenceCase{"ABCA", "BCA"}, SequenceCase{"BABCB", "ACB"},
                                         SequenceCase{"ABBAAC", "BAC"}),
    PrintedCaseName());

TEST_F(StylesTest, EmptyRegistryEntriesAreSkipped)
{
    pList* registry = StyleWindowRegistry();
    // Puts an empty entry at index 0, ahead of the window, so the broadcast meets a gap before it
    // reaches a live entry.
    registry->Add(nullptr);
    const HWND window = NewWindow();
    registry->Put(4, nullptr);  // a gap behind the window too
    TkStyle* style = NewStyle();
    TakeNotices(window);
    style->SetHotSpot(true);
    EXPECT_EQ(TakeNotices(window), std::vector<TkStyle*>{style});
}

TEST_F(StylesTest, AWindowFreedWhileRegisteredLeavesTheRegistry)
{
    // A plain control that registered itself and never unregisters.
    const HWND kept = NewWindow();
    auto* doomed = new TkStyleSample(nullptr);
    doomed->Handle();
    auto* bare = new TPanel(nullptr);
    // Registers a control that is not a style sample, so the registry cannot rely on the control's
    // class to remove it.
    RegisterStyleWindow(*bare);
    ASSERT_EQ(StyleWindowRegistry()->Count(), 3);
    delete bare;
    delete doomed;
    // The pointers are dangling by now and serve as values to search for. They are not followed.
    EXPECT_EQ(StyleWindowRegistry()->IndexOf(bare), -1);
    EXPECT_EQ(StyleWindowRegistry()->IndexOf(doomed), -1);
    // The window made first is still registered, so freeing the others removed no more than their
    // own entries.
    EXPECT_EQ(StyleWindowRegistry()->Count(), 1);

    TkStyle* style = NewStyle();
    TakeNotices(kept);
    style->SetFontSize(30);  // the broadcast reaches the live window only
    EXPECT_EQ(TakeNotices(kept), std::vector<TkStyle*>{style});
}

TEST_F(StylesTest, NoticesOfAFreedStyleAreCarriedWithoutBeingRead)
{
    const HWND window = NewWindow();
    TkStyle* gone = NewStyle("gone");
    TkStyle* kept = NewStyle("kept");
    TakeNotices(window);
    gone->SetFontSize(20);
    // The notice of the freed style stays queued. Posting the next one has to look through the
    // queue and may compare that pointer but not follow it.
    delete gone;
    kept->SetFontSize(20);
    // Both notices arrive in order. The address of the freed style is compared here and nothing
    // more.
    EXPECT_EQ(TakeNotices(window), (std::vector<TkStyle*>{gone, kept}));
}

TEST_F(StylesTest, NoticesGoToOtherWindowsQueuesOnlyAfterTheirOwn)
{
    const HWND window = NewWindow();
    TkStyle* style = NewStyle();
    TakeNotices(window);
    // An unrelated message queued first. Replacing a style notice must neither remove it nor move
    // it.
    PostMessageA(window, WM_USER, 0, 0);
    style->SetVisible(false);
    // Both writes change the value, so two broadcasts take place, yet one notice remains.
    style->SetVisible(true);
    // The unrelated message stays ahead of the notice.
    TMsg msg;
    // Without a filter, the message at the head of the queue comes out, which shows the order.
    ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(TakeNotices(window), std::vector<TkStyle*>{style});
}

// --- Bindings --------------------------------------------------------------------

enum class Kind { Editor, Text, Font };
const char* KindName(Kind kind) { return kind == Kind::Editor ? "Editor" : kind == Kind::Text ? "Text" : "Font"; }
void PrintTo(Kind kind, std::ostream* os) { *os << KindName(kind); }

// One record of each kind a style can be bound to. A test reads the members directly to see what
// the style wrote into them.
struct Records {
    TkEditorStyle editor;
    TkTextStyle text;
    TkFontRecord font;

    // Hands the style the address of a member, not a copy, so this object must stay alive for as
    // long as the style is used through the binding.
    void Bind(TkStyle& style, Kind kind)
    {
        switch (kind) {
            case Kind::Editor: style.SetEditorStyle(&editor); break;
            case Kind::Text: style.SetTextStyle(&text); break;
            case Kind::Font: style.SetFontRecord(&font); break;
        }
    }
};

class BindingTest : public StylesTest, public testing::WithParamInterface<Kind> {};

// Applies the common table to a bound style. Writes that would notify on an unbound style go into
// the record silently, and what remains is the DefaultFont flag, which belongs to the style
// itself.
TEST_P(BindingTest, WritesIntoABindingNotifyOnlyForTheDefaultFontFlag)
{
    Records records;
    TkStyle* style = NewStyle();
    const HWND window = NewWindow();
    records.Bind(*style, GetParam());
    TChangeLog log;
    style->SetOnChange(log.Event());
    for (const WriteCase& c : Writes()) {
        if (std::string(c.name) == "DefaultFont") continue;  // the own flag, never bound
        // Left for the end, because its setter also changes the flag and would therefore notify.
        if (std::string(c.name) == "FontName") continue;
        c.write(*style);
        EXPECT_TRUE(log.senders.empty()) << c.name;
    }
    EXPECT_TRUE(TakeNotices(window).empty());

    // The flag goes from true to false inside the font name setter.
    style->SetFontName("Arial");
    EXPECT_EQ(style->FontName(), "Arial");
    EXPECT_EQ(log.senders, std::vector<TObject*>{style});
    EXPECT_EQ(TakeNotices(window), std::vector<TkStyle*>{style});
    style->SetFontName("Times");
    // The flag was already false, so the second name goes into the record without another call.
    EXPECT_EQ(log.senders.size(), 1u);
    EXPECT_EQ(style->FontName(), "Times");
}

TEST_P(BindingTest, BindingOfTheDefaultStyleIsRefused)
{
    Records records;
    // The binding has to be refused before anything is stored, so all three pointers are still
    // null afterwards.
    EXPECT_THROW(records.Bind(*DefaultStyle(), GetParam()), EkStyleError);
    EXPECT_EQ(DefaultStyle()->EditorStyle(), nullptr);
    EXPECT_EQ(DefaultStyle()->TextStyle(), nullptr);
    EXPECT_EQ(DefaultStyle()->FontRecord(), nullptr);
}

// A bound record cannot express "as the parent", so the setters write the parent's current value
// into it: clDefault becomes clWindow and size 0 becomes 10.
TEST_P(BindingTest, InheritingValuesAreResolvedOnTheWayIntoTheBinding)
{
    Records records;
    TkStyle* style = NewStyle();
    records.Bind(*style, GetParam());
    style->SetBackColor(clDefault);
    style->SetForeColor(clRed);
    style->SetFontSize(0);
    EXPECT_EQ(style->BackColor(), clWindow);
    EXPECT_EQ(style->StoredBackColor(), clDefault);  // held clWindow equals the parent's
    EXPECT_EQ(style->ForeColor(), clRed);
    EXPECT_EQ(style->FontSize(), 10);
    DefaultStyle()->SetBackColor(clYellow);
    DefaultStyle()->SetFontSize(16);
    // The binding holds what the parent had then.
    EXPECT_EQ(style->BackColor(), clWindow);
    EXPECT_EQ(style->FontSize(), 10);
}

// For a bound style the answer comes from comparing the record's font name with the default
// style's current one, and an empty name counts as equal.
TEST_P(BindingTest, DefaultFontOfABoundStyleComparesWithTheDefaultStyle)
{
    Records records;
    TkStyle* style = NewStyle();
    records.Bind(*style, GetParam());
    EXPECT_TRUE(style->DefaultFont());  // bound name empty
    style->SetFontName("Courier New");
    EXPECT_TRUE(style->DefaultFont());
    style->SetFontName("Verdana");
    EXPECT_FALSE(style->DefaultFont());
    DefaultStyle()->SetFontName("Verdana");
    // The style itself was not touched. The default style took the same name, and that alone turns
    // the answer to true.
    EXPECT_TRUE(style->DefaultFont());
}

INSTANTIATE_TEST_SUITE_P(Kinds, BindingTest, testing::Values(Kind::Editor, Kind::Text, Kind::Font),
                         [](const auto& info) { return std::string(KindName(info.param)); });

TEST_F(StylesTest, EditorStyleHoldsEveryValue)
{
    TkEditorStyle editor;
    TkStyle* style = NewStyle();
    style->SetEditorStyle(&editor);
    style->SetName("keyword");
    style->SetFontName("Consolas");
    style->SetFontSize(11);
    style->SetFontStyle({fsItalic});
    style->SetForeColor(clNavy);
    style->SetBackColor(clSilver);
    style->SetCharCase(csLower);
    style->SetEOLFilled(true);
    style->SetHotSpot(true);
    style->SetReadOnly(true);
    style->SetVisible(false);
    style->SetStyleNum(5);
    EXPECT_EQ(editor.Name, "keyword");
    EXPECT_EQ(editor.FontName, "Consolas");
    EXPECT_EQ(editor.FontSize, 11);
    EXPECT_EQ(editor.FontStyles, TFontStyles{fsItalic});
    EXPECT_EQ(editor.ForeColor, clNavy);
    EXPECT_EQ(editor.BackColor, clSilver);
    EXPECT_EQ(editor.CharCase, csLower);
    EXPECT_TRUE(editor.EOLFilled);
    EXPECT_TRUE(editor.HotSpot);
    // ReadOnly is stored the other way round: true in the style is Changeable = false in the
    // record.
    EXPECT_FALSE(editor.Changeable);
    EXPECT_FALSE(editor.Visible);
    EXPECT_EQ(editor.StyleNumber, 5);
    // The getters go through the record as well, so ReadOnly has to be turned back when read.
    EXPECT_TRUE(style->ReadOnly());
    EXPECT_EQ(style->StyleNum(), 5);
    EXPECT_EQ(style->CharCase(), csLower);
}

// A text style and a font record hold font, colours and name; the editor's
// other values read as the unbound defaults and writes to them are dropped.
struct OtherKindCase {
    Kind kind;
    // The two kinds name their members differently, StyleName and Color in one, Name and ForeColor
    // in the other, so the cases bring functions that fetch them.
    std::function<std::string(const Records&)> name;
    std::function<TFontStyles(const Records&)> fontStyle;
    std::function<TColor(const Records&)> foreColor;
};

void PrintTo(const OtherKindCase& c, std::ostream* os) { *os << KindName(c.kind); }

class OtherBindingTest : public StylesTest, public testing::WithParamInterface<OtherKindCase> {};

TEST_P(OtherBindingTest, HoldsFontColoursAndNameOnly)
{
    const OtherKindCase& c = GetParam();
    Records records;
    TkStyle* style = NewStyle();
    style->SetCharCase(csUpper);  // own values, hidden while bound
    style->SetStyleNum(9);
    records.Bind(*style, c.kind);
    style->SetName("comment");
    style->SetFontStyle({fsBold, fsUnderline});
    style->SetForeColor(clGreen);
    style->SetCharCase(csLower);
    style->SetEOLFilled(true);
    style->SetHotSpot(true);
    style->SetReadOnly(true);
    style->SetVisible(false);
    style->SetStyleNum(5);
    EXPECT_EQ(c.name(records), "comment");
    EXPECT_EQ(c.fontStyle(records), (TFontStyles{fsBold, fsUnderline}));
    EXPECT_EQ(c.foreColor(records), clGreen);
    // Neither csUpper from before the binding nor csLower written during it shows: the getter
    // gives the default for a value the record has no place for.
    EXPECT_EQ(style->CharCase(), csMixed);
    EXPECT_FALSE(style->EOLFilled());
    EXPECT_FALSE(style->HotSpot());
    EXPECT_FALSE(style->ReadOnly());
    EXPECT_TRUE(style->Visible());
    // Likewise neither 9 nor 5, but 0.
    EXPECT_EQ(style->StyleNum(), 0);
    // Unbound again, the own values were never touched.
    records.Bind(*style, c.kind);
    // Both bindings are cleared so that the same lines serve both kinds; one of them was not set
    // to begin with.
    style->SetTextStyle(nullptr);
    style->SetFontRecord(nullptr);
    EXPECT_EQ(style->CharCase(), csUpper);
    EXPECT_EQ(style->StyleNum(), 9);
    // "comment" went into the record, and the style's own name is still the one from its creation.
    EXPECT_EQ(style->Name(), "s");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OtherBindingTest,
    testing::Values(OtherKindCase{Kind::Text, [](const Records& r) { return r.text.StyleName; },
                                  [](const Records& r) { return r.text.Style; },
                                  [](const Records& r) { return r.text.Color; }},
                    OtherKindCase{Kind::Font, [](const Records& r) { return r.font.Name; },
                                  [](const Records& r) { return r.font.Style; },
                                  [](const Records& r) { return r.font.ForeColor; }}),
    PrintedCaseName());

// All three bindings can exist at once, and reads use the one of highest rank. Clearing them one
// by one brings the next to light, and the style's own value at the end.
TEST_F(StylesTest, EditorStyleWinsThenTextStyleThenFontRecord)
{
    Records records;
    records.editor.FontName = "Editor";
    records.text.FontName = "Text";
    records.font.FontName = "Font";
    TkStyle* style = NewStyle();
    // Written before the first binding, so it lands in the style itself and is covered up until
    // the last binding goes.
    style->SetFontName("Own");
    for (Kind kind : {Kind::Font, Kind::Text, Kind::Editor}) records.Bind(*style, kind);
    EXPECT_EQ(style->FontName(), "Editor");
    style->SetEditorStyle(nullptr);
    EXPECT_EQ(style->FontName(), "Text");
    style->SetTextStyle(nullptr);
    EXPECT_EQ(style->FontName(), "Font");
    style->SetFontRecord(nullptr);
    EXPECT_EQ(style->FontName(), "Own");
}

// --- Assign ------------------------------------------------------------------------

struct AssignFontCase {
    std::string sourceFont;  // empty: the source follows its parent ("Courier New")
    // The target's parent differs from the source's, so the copied font name is compared with
    // another name than it was in the source.
    std::string targetParentFont;
    bool defaultFont;
    std::string afterTargetParentChange;
};

void PrintTo(const AssignFontCase& c, std::ostream* os)
{
    *os << "'" << c.sourceFont << "' under '" << c.targetParentFont << "'";
}

class AssignFontTest : public StylesTest, public testing::WithParamInterface<AssignFontCase> {};

TEST_P(AssignFontTest, FontNameAfterDefaultFontDecidesTheFlag)
{
    const AssignFontCase& c = GetParam();
    TkStyle* source = NewStyle("source");
    if (!c.sourceFont.empty()) source->SetFontName(c.sourceFont);
    auto* parent = new TkStyle("parent", 32);
    parent->SetFontName(c.targetParentFont);
    auto* target = new TkStyle("target", 1, parent);

    // The source's flag alone does not settle the target's. The font name counts too, compared
    // with that of the target's own parent: a source following "Courier New" yields a name of its
    // own under an "Arial" parent.
    target->Assign(source);

    EXPECT_EQ(target->DefaultFont(), c.defaultFont);
    // Changing the parent tells a followed name from a held one, even where both read the same
    // right after Assign.
    parent->SetFontName("Lucida");
    EXPECT_EQ(target->FontName(), c.afterTargetParentChange);
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, AssignFontTest,
    testing::Values(
        // The source names its font; the target's parent happens to use it.
        AssignFontCase{"Arial", "Arial", true, "Lucida"},
        // The source follows its parent; the target gets that name for good.
        AssignFontCase{"", "Arial", false, "Courier New"},
        AssignFontCase{"", "Courier New", true, "Lucida"}),
    PrintedCaseName());

TEST_F(StylesTest, AssignCopiesStoredColoursAndIdentityButNotTheLinks)
{
    TkStyle* source = NewStyle("source");
    source->SetBackColor(clWindow);  // the parent's: stored as clDefault
    source->SetForeColor(clMaroon);
    source->SetStyleNum(12);
    source->SetCategory(4);
    source->SetSyntaxStyle({stColors});
    source->SetCharCase(csUpper);
    source->SetFontSize(13);
    TChangeLog log;
    source->SetOnChange(log.Event());

    auto* parent = new TkStyle("parent", 32);
    // A colour that the source's parent does not have, so the target shows which parent it
    // resolves its background through.
    parent->SetBackColor(clAqua);
    auto* target = new TkStyle("target", 1, parent);
    target->Assign(source);

    // The background was copied as clDefault, so the target shows its own parent's aqua and not
    // the clWindow the source reports.
    EXPECT_EQ(target->BackColor(), clAqua);
    EXPECT_EQ(target->ForeColor(), clMaroon);
    EXPECT_EQ(target->StyleNum(), 12);
    EXPECT_EQ(target->Name(), "source");
    EXPECT_EQ(target->SyntaxStyle(), TkStyleSet{stColors});
    EXPECT_EQ(target->CharCase(), csUpper);
    EXPECT_EQ(target->FontSize(), 13);
    // Category, parent and change handler stay the target's own, although the source had category
    // 4 and a handler.
    EXPECT_EQ(target->Category(), 0);
    EXPECT_EQ(target->Parent(), parent);
    EXPECT_FALSE(bool(target->OnChange()));
}

TEST_F(StylesTest, AssignFromNothingResetsAndFromAnotherClassDoesNothing)
{
    TkStyle* style = NewStyle();
    style->SetForeColor(clRed);
    style->SetFontSize(30);
    // A category is not a style. The call must leave the target as it is, and it does not raise.
    style->Assign(DefaultCategory());
    EXPECT_EQ(style->ForeColor(), clRed);
    style->Assign(nullptr);
    // After the reset both values are inherited once more and come from the default style.
    EXPECT_EQ(style->ForeColor(), clWindowText);
    EXPECT_EQ(style->FontSize(), 10);
}

// --- The sample window -------------------------------------------------------------

TEST_F(StylesTest, SampleRegistersWithItsWindowAndTakesTheStyleOnANotice)
{
    auto sample = std::make_unique<TkStyleSample>(nullptr);
    TkStyle* style = NewStyle();
    style->SetFontSize(12);
    // Without a window it hears nothing, and a broadcast makes none.
    EXPECT_EQ(StyleWindowRegistry()->IndexOf(sample.get()), -1);
    EXPECT_FALSE(sample->HandleAllocated());

    sample->Handle();
    EXPECT_EQ(StyleWindowRegistry()->IndexOf(sample.get()), 0);
    // The size was set before the window existed. It arrives all the same, because the sample
    // reads the style's current values when it handles the notice, not the single change.
    style->SetFontName("Georgia");
    style->SetFontStyle({fsBold});
    style->SetForeColor(clMaroon);
    // Handles messages until the queue is empty, so the notice has reached the sample before its
    // font is checked.
    while (DispatchNextMessage()) {
    }
    EXPECT_EQ(sample->Font()->Name(), "Georgia");
    EXPECT_EQ(sample->Font()->Size(), 12);
    EXPECT_EQ(sample->Font()->Style(), TFontStyles{fsBold});
    EXPECT_EQ(sample->Font()->Color(), clMaroon);
    // The style has no background of its own, so the sample receives the resolved clWindow, not
    // clDefault.
    EXPECT_EQ(sample->Color(), clWindow);

    // A style freed before its notice is handled is not read.
    style->SetFontName("Impact");
    delete style;
    while (DispatchNextMessage()) {
    }
    EXPECT_EQ(sample->Font()->Name(), "Georgia");

    // Freeing the sample must take it out of the registry, or a later broadcast would reach a dead
    // window.
    sample.reset();
    EXPECT_EQ(StyleWindowRegistry()->Count(), 0);
}

// --- Lifetime ------------------------------------------------------------------------

TEST(StylesLifetime, FinalisationFreesEveryStyleAndCategory)
{
    // Static because the destructors of the local classes below cannot use automatic variables of
    // the function.
    static int freedStyles = 0, freedCategories = 0;
    struct TCountedStyle : TkStyle {
        using TkStyle::TkStyle;
        ~TCountedStyle() override { ++freedStyles; }
    };
    struct TCountedCategory : TkStyleCategory {
        using TkStyleCategory::TkStyleCategory;
        ~TCountedCategory() override { ++freedCategories; }
    };
    kStylesInitialization();
    auto* root = new TCountedStyle("root", 32);
    // The pointer is not kept, as the registry owns the style. This child refers to root, so
    // finalisation has to cope with freeing related styles.
    new TCountedStyle("child", 1, root);
    new TCountedStyle("other", 2);
    new TCountedCategory("Keywords", false);
    // Lives on the stack to the end of the test, past both finalisations, so its destructor runs
    // when the registries are gone.
    TkStyleSample window(nullptr);
    window.Handle();
    kStylesFinalization();
    // The three styles made here. The default style is freed as well, but it is a plain TkStyle
    // and is not counted, and the same holds for the default category.
    EXPECT_EQ(freedStyles, 3);
    EXPECT_EQ(freedCategories, 1);
    EXPECT_EQ(StyleRegistry(), nullptr);
    EXPECT_EQ(CategoryRegistry(), nullptr);
    EXPECT_EQ(StyleWindowRegistry(), nullptr);
    EXPECT_EQ(DefaultStyle(), nullptr);
    EXPECT_EQ(DefaultCategory(), nullptr);
    // Started again, the category counter starts again too.
    kStylesInitialization();
    EXPECT_EQ(DefaultCategory()->ID(), 0);
    kStylesFinalization();
}

// Once a form has been loaded, a new root takes the form's font name in place of "Courier New" and
// holds it as its own.
TEST(StylesLifetime, RootStyleTakesTheLoadedFormsFontName)
{
    THeadlessPlatform platform;
    CustomFormInitialization();
    kStylesInitialization();
    auto* form = new TkCustomForm(Application);
    // Has to come before the root style is made, since the root picks up the font name when it is
    // constructed.
    form->Loaded();
    // An ASSERT, as the comparison below would prove little if no name had been recorded.
    ASSERT_FALSE(FormFontName().empty());
    auto* root = new TkStyle("root", 32);
    EXPECT_EQ(root->FontName(), FormFontName());
    EXPECT_FALSE(root->DefaultFont());
    // The default style was made before any form loaded.
    EXPECT_EQ(DefaultStyle()->FontName(), "Courier New");
    // Shut down in the reverse order of start-up, the styles before the forms.
    kStylesFinalization();
    CustomFormFinalization();
}

}  // namespace
