// The form reader: the test window's resource, resources of a class chain
// read ancestors first, and streams that are corrupt or hostile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "app/BenchpadMain.h"
#include "base/ClassDecl.h"
#include "base/FormText.h"
#include "platform/ExtCtrls.h"
#include "platform/Resources.h"
#include "tests/support/CaseNames.h"
#include "tests/support/HeadlessWidgetSet.h"

namespace {

// Gives a copy, so that a test can alter the bytes and leave the embedded resource as it is. A
// missing resource raises instead of giving an empty vector, with which the truncation test would
// pass without making a single cut.
std::vector<uint8_t> ResourceBytes(const char* name)
{
    const auto resource = FindResource(name, "RCDATA");
    if (!resource) throw std::runtime_error(std::string("resource missing: ") + name);
    return {resource->Data, resource->Data + resource->Size};
}

// The headless platform is a member, so it exists before SetUp and outlives TearDown: the units
// are initialised and finalised with it in place. TearDown undoes SetUp in reverse order.
class ReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        StdCtrlsInitialization();
        cxTextEditInitialization();
    }
    void TearDown() override
    {
        cxTextEditFinalization();
        StdCtrlsFinalization();
    }
    THeadlessPlatform platform_;
};

TEST_F(ReaderTest, TestWindowResourceGivesTheDesignedWindow)
{
    TForm1* form = nullptr;
    Application->CreateForm(form);
    ASSERT_EQ(Application->MainForm(), form);

    EXPECT_EQ(form->Name(), "Form1");
    EXPECT_EQ(form->Caption(), "Benchpad 3.5");
    EXPECT_EQ((std::array{form->Left(), form->Top(), form->Width(), form->Height()}),
              (std::array{208, 229, 355, 161}));
    EXPECT_EQ(form->ClientWidth(), 347);
    EXPECT_EQ(form->ClientHeight(), 127);
    EXPECT_EQ(form->Color(), clBtnFace);
    EXPECT_EQ(form->Font()->Charset(), DEFAULT_CHARSET);
    EXPECT_EQ(form->Font()->Color(), clWindowText);
    // A negative height is the character height in pixels: 8 points at 96 dots per inch are 8 * 96
    // / 72 = 10.67, rounded to 11.
    EXPECT_EQ(form->Font()->Height(), -11);
    EXPECT_EQ(form->Font()->Name(), "MS Sans Serif");
    EXPECT_TRUE(form->Font()->Style().Empty());
    EXPECT_FALSE(form->OldCreateOrder());
    EXPECT_EQ(form->PixelsPerInch(), 96);
    EXPECT_EQ(form->TextHeight(), 13);

    // Children in stream order, bound to the form's fields.
    ASSERT_EQ(form->ControlCount(), 3);
    EXPECT_EQ(form->Controls(0), form->Label2);
    EXPECT_EQ(form->Controls(1), form->Button1);
    EXPECT_EQ(form->Controls(2), form->cxTextEdit1);

    EXPECT_EQ(form->Label2->Left(), 8);
    EXPECT_EQ(form->Label2->Top(), 44);
    EXPECT_EQ(form->Label2->GetText(), "DevExpress Edit");
    EXPECT_TRUE(form->Label2->Transparent());
    EXPECT_EQ(form->Label2->Font()->Name(), "MS Sans Serif") << "labels take the form's font";

    EXPECT_EQ((std::array{form->Button1->Left(), form->Button1->Top(), form->Button1->Width(),
                          form->Button1->Height()}),
              (std::array{96, 80, 75, 25}));
    EXPECT_EQ(form->Button1->GetText(), "Exit");
    EXPECT_EQ(form->Button1->TabOrder(), 0);

    EXPECT_EQ((std::array{form->cxTextEdit1->Left(), form->cxTextEdit1->Top(), form->cxTextEdit1->Width(),
                          form->cxTextEdit1->Height()}),
              (std::array{96, 40, 238, 21}));
    EXPECT_EQ(form->cxTextEdit1->Anchors(), (TAnchors{akLeft, akTop, akRight}));
    // The label takes no place in the tab order, so the edit has number 1 there though its index
    // among the controls is 2.
    EXPECT_EQ(form->cxTextEdit1->TabOrder(), 1);

    // OnClick was wired to Button1Click, which closes the main form.
    form->Button1->Click();
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(ReaderTest, ASecondInstanceGetsAUniqueName)
{
    TForm1* first = nullptr;
    TForm1* second = nullptr;
    Application->CreateForm(first);
    Application->CreateForm(second);
    EXPECT_EQ(first->Name(), "Form1");
    EXPECT_EQ(second->Name(), "Form1_1");
}

// A two-level form class chain with a resource for each class.
class TInheritBase : public TForm {
    BP_CLASS(TInheritBase, TForm)
public:
    using TForm::TForm;
    // Set by the reader when it meets a component of this name; the Field entry in StaticClass
    // ties the name to the pointer. It stays null if no stream read holds such a component.
    TButton* Shared = nullptr;
    void Loaded() override
    {
        TForm::Loaded();
        ++loadedCalls;
    }
    int loadedCalls = 0;
};

class TInheritDerived : public TInheritBase {
    BP_CLASS(TInheritDerived, TInheritBase)
public:
    using TInheritBase::TInheritBase;
    TLabel* Own = nullptr;
};

const TClassInfo& TInheritBase::StaticClass()
{
    static const TClassInfo info = TClassDecl<TInheritBase>("TInheritBase").Field<&TInheritBase::Shared>("Shared");
    return info;
}

const TClassInfo& TInheritDerived::StaticClass()
{
    static const TClassInfo info = TClassDecl<TInheritDerived>("TInheritDerived").Field<&TInheritDerived::Own>("Own");
    return info;
}

// The base resource is applied first and the derived one over it. What only the base sets stays,
// such as AutoScroll and the button's text; what the derived one sets wins, such as the button's
// Top of 16. The button is changed in place, so there are two controls in the end, Shared and Own,
// and not three.
TEST_F(ReaderTest, ResourcesOfTheClassChainAreReadAncestorsFirstAndLoadedOnce)
{
    TInheritDerived* form = New<TInheritDerived>(nullptr);
    EXPECT_EQ(form->Name(), "Derived");
    EXPECT_EQ(form->Caption(), "Derived");
    EXPECT_FALSE(form->AutoScroll()) << "kept from the base resource";
    EXPECT_EQ(form->ClientWidth(), 513);
    EXPECT_EQ(form->ClientHeight(), 266);
    ASSERT_NE(form->Shared, nullptr);
    EXPECT_EQ(form->Shared->GetText(), "From the base");
    EXPECT_EQ(form->Shared->Top(), 16) << "the derived resource changes the inherited child";
    ASSERT_NE(form->Own, nullptr);
    EXPECT_EQ(form->ControlCount(), 2);
    EXPECT_EQ(form->loadedCalls, 1);
    delete form;
}

TEST_F(ReaderTest, AFormClassWithoutResourcesCannotBeCreated)
{
    // New reads the resources of the class chain, and for TForm itself there is none. Constructing
    // a form directly, as the stream tests below do, reads nothing, which is why they can start
    // from an empty TForm1.
    EXPECT_THROW(New<TForm>(nullptr), EResNotFound);
}

// --- Streams built for one case each ------------------------------------------

std::vector<uint8_t> EditStream(const std::function<void(TFormOutput&)>& editProperties)
{
    // A component is a header, its properties up to a list end, then its children up to another.
    // So the first end below closes the form's properties, and the last three close the edit's
    // properties, the edit's children and the form's children.
    TFormOutput out;
    out.WriteSignature();
    out.WriteComponentHeader({0, {}, "TForm1", "Form1"});
    out.WriteListEnd();
    out.WriteComponentHeader({0, {}, "TcxTextEdit", "cxTextEdit1"});
    editProperties(out);
    out.WriteListEnd();
    out.WriteListEnd();
    out.WriteListEnd();
    return {out.Bytes().begin(), out.Bytes().end()};
}

void ReadInto(TComponent& root, std::span<const uint8_t> bytes)
{
    ReadComponentResource(root, bytes.data(), bytes.size());
}

TEST_F(ReaderTest, SetElementsResolveWithPrefixCompletion)
{
    const auto bytes = EditStream([](TFormOutput& out) {
        out.WritePropName("Anchors");
        out.WriteSet({"Left", "Top"});
    });
    auto form = std::make_unique<TForm1>(nullptr);
    ReadInto(*form, bytes);
    EXPECT_EQ(form->cxTextEdit1->Anchors(), (TAnchors{akLeft, akTop}));
}

// --- Corrupt and hostile streams -------------------------------------------------

std::vector<uint8_t> Replace(std::vector<uint8_t> bytes, std::string_view from, std::string_view to)
{
    // Only the first match is replaced; in TFORM1 the first Left is the form's own. A pattern that
    // is not there raises, so no case can run on an unchanged stream by mistake.
    auto it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    if (it == bytes.end()) throw std::runtime_error("pattern not in stream: " + std::string(from));
    // Kept as an index because the erase invalidates the iterator. The two patterns may differ in
    // length: the duplicate name case puts 8 bytes in place of 12.
    const size_t at = size_t(it - bytes.begin());
    bytes.erase(it, it + ptrdiff_t(from.size()));
    bytes.insert(bytes.begin() + ptrdiff_t(at), to.begin(), to.end());
    return bytes;
}

struct BadStream {
    const char* what;
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> make;
    const char* messagePart;
};

void PrintTo(const BadStream& c, std::ostream* os) { *os << c.what; }

class BadStreamTest : public ReaderTest, public testing::WithParamInterface<BadStream> {};

TEST_P(BadStreamTest, RaisesReadErrorNamingTheOffset)
{
    const auto bytes = GetParam().make(ResourceBytes("TFORM1"));
    auto form = std::make_unique<TForm1>(nullptr);
    try {
        ReadInto(*form, bytes);
        FAIL() << GetParam().what;
    } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find(GetParam().messagePart), std::string::npos) << e.Message();
        EXPECT_LE(e.Offset(), bytes.size()) << e.Message();
    }
}

using Bytes = std::vector<uint8_t>;
// Strings in the stream carry their length in front, so a replacement either keeps the length
// (Button1Click, Button1Clack) or changes the length byte with it: 0x0B for the 11 characters of
// cxTextEdit1 becomes 0x07 for the 7 of Button1. The case with the long string claims 255
// characters where "Benchpad 3.5" has 12. Literals are split after an escape when the next letter
// is a hexadecimal digit; unsplit, the a of akLeft would be taken into the escape before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadStreamTest,
    testing::Values(
        BadStream{"bad signature", [](const Bytes& b) { return Replace(b, "TPF0", "TPF1"); }, ""},
        BadStream{"unknown value tag",
                  [](const Bytes& b) { return Replace(b, "\x04Left\x03", "\x04Left\x7F"); },
                  ""},
        BadStream{"string length past the end",
                  [](const Bytes& b) { return Replace(b, "\x06\x0C" "Benchpad", "\x06\xFF" "Benchpad"); }, ""},
        BadStream{"unknown class", [](const Bytes& b) { return Replace(b, "\x07TButton", "\x07TBogus1"); },
                  "Class TBogus1 not found"},
        BadStream{"unknown property", [](const Bytes& b) { return Replace(b, "\x04Left", "\x04Leff"); },
                  "Error reading Form1.Leff: Property Leff does not exist"},
        BadStream{"unknown nested property", [](const Bytes& b) { return Replace(b, "Font.Name", "Fond.Name"); },
                  "Error reading Form1.Fond.Name: Property Fond.Name does not exist"},
        BadStream{"set element that resolves to nothing",
                  [](const Bytes& b) { return Replace(b, "\x06" "akLeft", "\x06" "akLeff"); },
                  "Invalid property value"},
        BadStream{"unknown named colour",
                  [](const Bytes& b) { return Replace(b, "\x09" "clBtnFace", "\x09" "clBtnFacf"); },
                  "Invalid property value"},
        BadStream{"event bound to a method the form lacks",
                  [](const Bytes& b) { return Replace(b, "Button1Click", "Button1Clack"); },
                  "Method Button1Clack not found"},
        BadStream{"duplicate component name",
                  [](const Bytes& b) { return Replace(b, "\x0B" "cxTextEdit1", "\x07" "Button1"); },
                  "A component named Button1 already exists"}),
    PrintedCaseName());

TEST_F(ReaderTest, EveryTruncationOfTheTestWindowRaisesReadError)
{
    const auto bytes = ResourceBytes("TFORM1");
    // Lengths run from 0 to one byte short of the whole, which is valid and left out. Each cut
    // gets a new form, because a cut can leave the form partly read, and its components would
    // clash by name with those of the next.
    for (size_t length = 0; length < bytes.size(); ++length) {
        auto form = std::make_unique<TForm1>(nullptr);
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(length));
        EXPECT_THROW(ReadInto(*form, cut), EReadError) << "cut at " << length;
    }
}

TEST_F(ReaderTest, UnresolvedEnumeratedValueIsRefused)
{
    const auto bytes = EditStream([](TFormOutput& out) {
        out.WritePropName("Visible");
        out.WriteIdent("Maybe");
    });
    auto form = std::make_unique<TForm1>(nullptr);
    EXPECT_THROW(ReadInto(*form, bytes), EReadError);
}

TEST_F(ReaderTest, ComponentsNestedWithoutEndAreRefused)
{
    // Edits are not containers, but the reader must not recurse without
    // bound whatever a stream claims.
    TFormOutput out;
    out.WriteSignature();
    out.WriteComponentHeader({0, {}, "TForm1", "Form1"});
    out.WriteListEnd();
    // Each edit is opened and its property list closed, but its list of children is not, so every
    // header nests one deeper. Any EReadError will do here; the next test fixes the exact depth
    // and the message.
    for (int i = 0; i < 10000; ++i) {
        out.WriteComponentHeader({0, {}, "TcxTextEdit", "E" + std::to_string(i)});
        out.WriteListEnd();
    }
    auto form = std::make_unique<TForm1>(nullptr);
    EXPECT_THROW(ReadInto(*form, out.Bytes()), EReadError);
}

TEST_F(ReaderTest, ComponentsNestAsDeeplyAsTheStreamAllows)
{
    // A chain of `depth` components, the form at its top.
    const auto chain = [](int depth) {
        TFormOutput out;
        out.WriteSignature();
        out.WriteComponentHeader({0, {}, "TForm1", "Form1"});
        out.WriteListEnd();
        // The form counts as the first level, so a depth of 3 gives Form1, E1 and E2, followed by
        // three list ends, one for each open list of children.
        for (int i = 1; i < depth; ++i) {
            out.WriteComponentHeader({0, {}, "TcxTextEdit", "E" + std::to_string(i)});
            out.WriteListEnd();
        }
        for (int i = 0; i < depth; ++i) out.WriteListEnd();
        return std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().end());
    };
    auto deepest = std::make_unique<TForm1>(nullptr);
    EXPECT_NO_THROW(ReadInto(*deepest, chain(kMaxNestingDepth)));
    // Components at every depth belong to the form being read, not to the component around them,
    // so all but the form itself are counted.
    EXPECT_EQ(deepest->ComponentCount(), kMaxNestingDepth - 1);
    auto tooDeep = std::make_unique<TForm1>(nullptr);
    try {
        ReadInto(*tooDeep, chain(kMaxNestingDepth + 1));
        FAIL() << "read one component deeper than the limit";
    } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find("Components nested too deeply"), std::string::npos) << e.Message();
    }
}

// --- Collections ---------------------------------------------------------------------

class TTestItem : public TCollectionItem {
    BP_CLASS(TTestItem, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    int32_t Width() const { return width_; }
    void SetWidth(int32_t value) { width_ = value; }

private:
    int32_t width_ = 0;
};

const TClassInfo& TTestItem::StaticClass()
{
    static const TClassInfo info = TClassDecl<TTestItem>("TTestItem").Ord<&TTestItem::Width, &TTestItem::SetWidth>("Width");
    return info;
}

class TColumnsForm : public TForm {
    BP_CLASS(TColumnsForm, TForm)
public:
    using TForm::TForm;
    TCollection* Columns() const { return columns_.get(); }

private:
    // The collection gets a function that makes its items, so whatever the reader adds is a
    // TTestItem; the casts in the test below rely on that.
    std::unique_ptr<TCollection> columns_ =
        std::make_unique<TCollection>([](TCollection* c) -> TCollectionItem* { return new TTestItem(c); });
};

const TClassInfo& TColumnsForm::StaticClass()
{
    static const TClassInfo info = TClassDecl<TColumnsForm>("TColumnsForm").Obj<&TColumnsForm::Columns>("Columns");
    return info;
}

// A form whose Columns hold the given items: (stored order or -1, Width).
std::vector<uint8_t> ColumnsStream(const std::vector<std::pair<int, int>>& items)
{
    TFormOutput out;
    out.WriteSignature();
    out.WriteComponentHeader({0, {}, "TColumnsForm", "ColumnsForm"});
    out.WritePropName("Columns");
    out.WriteValue(TValueType::vaCollection);
    for (const auto& [order, width] : items) {
        // The stored order is an optional integer in front of the item's list tag; -1 leaves it
        // out.
        if (order >= 0) out.WriteInteger(order);
        out.WriteValue(TValueType::vaList);
        out.WritePropName("Width");
        out.WriteInteger(width);
        out.WriteListEnd();
    }
    out.WriteListEnd();
    out.WriteListEnd();
    out.WriteListEnd();
    return {out.Bytes().begin(), out.Bytes().end()};
}

TEST_F(ReaderTest, CollectionItemsAreReadInStreamOrderWhateverOrderTheyStore)
{
    auto form = std::make_unique<TColumnsForm>(nullptr);
    form->Columns()->Add();  // replaced by what the stream holds
    // The orders are 5, none and 70000, the last too large for 16 bits. They neither sort nor
    // index the items, which keep the widths 40, 60 and 80 as written. The item added before is
    // gone, so the count is 3 and not 4.
    ReadInto(*form, ColumnsStream({{5, 40}, {-1, 60}, {70000, 80}}));
    ASSERT_EQ(form->Columns()->Count(), 3);
    EXPECT_EQ(static_cast<TTestItem*>(form->Columns()->Items(0))->Width(), 40);
    EXPECT_EQ(static_cast<TTestItem*>(form->Columns()->Items(1))->Width(), 60);
    EXPECT_EQ(static_cast<TTestItem*>(form->Columns()->Items(2))->Width(), 80);
}

TEST_F(ReaderTest, ACollectionItemThatIsNoListIsRefusedAtItsTag)
{
    std::vector<uint8_t> bytes = ColumnsStream({{-1, 40}});
    // With no stored order the item's list tag directly follows the collection tag, hence the + 1.
    // The search takes the first byte of that value, which would be the wrong one if a name or
    // length before it held the same value; the assertion on the next line guards against that.
    const size_t tag = size_t(std::find(bytes.begin(), bytes.end(), uint8_t(TValueType::vaCollection)) - bytes.begin()) + 1;
    ASSERT_EQ(bytes[tag], uint8_t(TValueType::vaList));
    bytes[tag] = uint8_t(TValueType::vaNil);
    auto form = std::make_unique<TColumnsForm>(nullptr);
    try {
        ReadInto(*form, bytes);
        FAIL() << "read an item that is no list";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Collection item expected");
        EXPECT_EQ(e.Offset(), tag);
    }
}

// --- Hostile structure and values --------------------------------------------------

// Streams written as text; the offset of a component is that of its header.
class HostileStreamTest : public ReaderTest {
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        // The panels in the streams below come from this unit. It is initialised after those of
        // the base class and so finalised before them.
        ExtCtrlsInitialization();
    }
    void TearDown() override
    {
        ExtCtrlsFinalization();
        ReaderTest::TearDown();
    }
    static std::vector<uint8_t> Compile(const std::string& text) { return FormTextToBinary(text, "hostile.txt"); }
};

// Offset of the header of an inherited component (prefix byte 0xF1).
size_t InheritedHeaderOffset(const std::vector<uint8_t>& bytes, std::string_view className, std::string_view name)
{
    // For TPanel and P the bytes searched for are F1, 06, TPanel, 01, P. The length bytes keep P
    // from matching a longer name such as P1. A length has one byte, so names must stay within 255
    // characters.
    std::vector<uint8_t> header{0xF1, uint8_t(className.size())};
    header.insert(header.end(), className.begin(), className.end());
    header.push_back(uint8_t(name.size()));
    header.insert(header.end(), name.begin(), name.end());
    const auto it = std::search(bytes.begin(), bytes.end(), header.begin(), header.end());
    // 0 can stand for not found, since the signature occupies the start of the stream and no
    // header can lie there.
    return it == bytes.end() ? 0 : size_t(it - bytes.begin());
}

struct CycleCase {
    const char* what;
    const char* text;
    const char* inheritedName;
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.what; }

class ReaderCycleTest : public HostileStreamTest, public testing::WithParamInterface<CycleCase> {};

TEST_P(ReaderCycleTest, RefusesAComponentAsItsOwnAncestorAndFreesTheFormCleanly)
{
    const auto bytes = Compile(GetParam().text);
    auto* form = new TForm1(nullptr);
    try {
        ReadInto(*form, bytes);
        // Not fatal, so the parent chains are still checked and the form is still freed.
        ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
        const size_t offset = InheritedHeaderOffset(bytes, "TPanel", GetParam().inheritedName);
        ASSERT_NE(offset, 0u);
        EXPECT_EQ(e.Offset(), offset) << e.Message();
    }
    // No control ended up inside itself, so freeing reaches each once.
    for (int i = 0; i < form->ComponentCount(); ++i) {
        // For a component that is no control the pointer is null and the loop has nothing to
        // climb. For a control it climbs from the parent to the top and must not meet the control
        // again.
        auto* control = As<TControl>(form->Components(i));
        for (TWinControl* p = control ? control->Parent() : nullptr; p; p = p->Parent())
            ASSERT_NE(p, control) << control->Name();
    }
    delete form;
}

// In the first case P would become its own parent. In the second P1 would go into P3, which lies
// in P2, which lies in P1, so the check has to follow the whole chain of parents and not only the
// nearest one.
INSTANTIATE_TEST_SUITE_P(Cases, ReaderCycleTest,
                         testing::Values(CycleCase{"inherited entry inside its own children",
                                                   "object Form1: TForm1\n"
                                                   "  object P: TPanel\n"
                                                   "    inherited P: TPanel\n"
                                                   "    end\n"
                                                   "  end\n"
                                                   "end\n",
                                                   "P"},
                                         CycleCase{"two panels inside each other",
                                                   "object Form1: TForm1\n"
                                                   "  object P1: TPanel\n"
                                                   "    object P2: TPanel\n"
                                                   "      object P3: TPanel\n"
                                                   "        inherited P1: TPanel\n"
                                                   "        end\n"
                                                   "      end\n"
                                                   "    end\n"
                                                   "  end\n"
                                                   "end\n",
                                                   "P1"}));

// The name exists but belongs to a TLabel, so the entry must be refused at its header, before the
// Caption that follows it can be set on the label.
TEST_F(HostileStreamTest, InheritedEntryMustNameAComponentOfItsClass)
{
    const auto bytes = Compile(
        "object Form1: TForm1\n"
        "  object Label2: TLabel\n"
        "  end\n"
        "  inherited Label2: TButton\n"
        "    Caption = 'Exit'\n"
        "  end\n"
        "end\n");
    const size_t offset = InheritedHeaderOffset(bytes, "TButton", "Label2");
    ASSERT_NE(offset, 0u);
    auto form = std::make_unique<TForm1>(nullptr);
    try {
        ReadInto(*form, bytes);
        FAIL() << "read";
    } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find("Label2"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("TButton"), std::string::npos) << e.Message();
        EXPECT_EQ(e.Offset(), offset) << e.Message();
    }
    EXPECT_EQ(form->Label2->GetText(), "") << "nothing was read into the label";
}

struct ValueCase {
    const char* property;  // of the form, or of a label when it starts with "Label2."
    const char* value;
    bool accepted;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.property << " = " << c.value; }

class GeometryValueTest : public HostileStreamTest, public testing::WithParamInterface<ValueCase> {};

TEST_P(GeometryValueTest, ValuesNoScreenHoldsAreInvalid)
{
    const ValueCase& c = GetParam();
    const std::string property = c.property;
    // With position 0, rfind matches only at the start. The prefix has 7 characters, which substr
    // drops: Label2.Left with 16777217 becomes the line "Left = 16777217" inside the label's
    // block, while ClientWidth goes into the form's, ahead of the label.
    const bool onLabel = property.rfind("Label2.", 0) == 0;
    const std::string assignment = (onLabel ? property.substr(7) : property) + " = " + c.value + "\n";
    const auto bytes = Compile("object Form1: TForm1\n" + (onLabel ? std::string() : "  " + assignment) +
                               "  object Label2: TLabel\n" + (onLabel ? "    " + assignment : std::string()) +
                               "  end\n"
                               "end\n");
    auto form = std::make_unique<TForm1>(nullptr);
    if (c.accepted) {
        EXPECT_NO_THROW(ReadInto(*form, bytes));
        return;
    }
    try {
        ReadInto(*form, bytes);
        FAIL() << "read";
    } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find("Invalid property value"), std::string::npos) << e.Message();
        EXPECT_GT(e.Offset(), 4u) << e.Message();
    }
}

// The limit is 16777216, 2 to the 24th, in either direction, and some cases lie just 1 beyond it.
// Others would overflow the arithmetic: 1610612736 points at 96 dots per inch are 1610612736 * 96
// / 72 = 2147483648 pixels, one more than a 32-bit int holds, and -2147483648 has no positive
// counterpart in 32 bits. DesignSize is tried with each of its two numbers out of range in turn.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeometryValueTest,
    testing::Values(ValueCase{"ClientWidth", "2147483647", false}, ValueCase{"ClientHeight", "2147483647", false},
                    ValueCase{"ClientWidth", "-2147483648", false}, ValueCase{"Font.Size", "1610612736", false},
                    ValueCase{"Font.Size", "-2147483648", false}, ValueCase{"Font.Height", "-2147483648", false},
                    ValueCase{"Label2.Left", "16777217", false}, ValueCase{"Label2.Top", "-16777217", false},
                    ValueCase{"Label2.Width", "2147483647", false}, ValueCase{"Label2.Height", "16777217", false},
                    ValueCase{"DesignSize", "(\n    2147483647\n    10)", false},
                    ValueCase{"DesignSize", "(\n    10\n    -16777217)", false},
                    // The edge of the range is a value like any other.
                    ValueCase{"Label2.Left", "16777216", true}, ValueCase{"Label2.Top", "-16777216", true},
                    ValueCase{"ClientWidth", "16777216", true}, ValueCase{"Font.Size", "-16777216", true}));

// Going from 1 to 96 dots per inch multiplies by 96, so 16777216 would become 1610612736, which
// fits in 32 bits but lies far outside the accepted range. The result is held at the limit, with
// its sign kept. AutoSize is off so that the label's width is the one from the stream and not one
// measured from its text.
TEST_F(HostileStreamTest, ScalingFromTheSmallestDensityStaysOnTheScreen)
{
    const auto bytes = Compile(
        "object Form1: TForm1\n"
        "  ClientWidth = 16777216\n"
        "  PixelsPerInch = 1\n"
        "  TextHeight = 13\n"
        "  object Label2: TLabel\n"
        "    Left = 16777216\n"
        "    Top = -16777216\n"
        "    Width = 16777216\n"
        "    AutoSize = False\n"
        "  end\n"
        "end\n");
    auto form = std::make_unique<TForm1>(nullptr);
    ReadInto(*form, bytes);
    EXPECT_EQ(form->PixelsPerInch(), 96);
    EXPECT_EQ(form->Width(), 16777216);
    EXPECT_EQ(form->Label2->Left(), 16777216);
    EXPECT_EQ(form->Label2->Top(), -16777216);
    EXPECT_EQ(form->Label2->Width(), 16777216);
}


// --- Names ------------------------------------------------------------------------

// Many components joining, renamed and leaving in a scrambled order: the
// owner finds each by its name in any letter case, and nothing else.
TEST(ComponentNames, AreFoundInAnyLetterCaseThroughRenamesAndRemovals)
{
    TComponent owner(nullptr);
    std::map<std::string, TComponent*> expected;  // upper-cased name
    std::vector<TComponent*> alive;
    uint32_t seed = 12345;
    // A small generator with a fixed start, so each run takes the same steps. The comma expression
    // first updates seed, wrapping at 32 bits, and then yields its value without the low 8 bits,
    // modulo 1000: the first call makes seed 3554416254, which shifted is 13884438, and returns
    // 438.
    auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 8) % 1000; };
    for (int step = 0; step < 20000; ++step) {
        const uint32_t roll = next();
        // About half the rolls add, a quarter rename and a quarter delete, so the set grows over
        // the run. With nothing alive a component is added whatever the roll, since the remainder
        // by zero below would be undefined.
        if (roll < 500 || alive.empty()) {
            auto* c = new TComponent(&owner);
            const std::string name = "c" + std::to_string(step);
            c->SetName(name);
            expected[UpperCase(name)] = c;
            alive.push_back(c);
        } else {
            const size_t at = next() % alive.size();
            TComponent* c = alive[at];
            // Done while the component still has its old name; after the rename or the deletion
            // the key could no longer be had from it.
            expected.erase(UpperCase(c->Name()));
            if (roll < 750) {
                const std::string name = "R" + std::to_string(step);
                c->SetName(name);
                expected[UpperCase(name)] = c;
            } else {
                alive.erase(alive.begin() + ptrdiff_t(at));
                delete c;
            }
        }
        if (step % 997 == 0) {
            for (const auto& [name, c] : expected) {
                std::string lower = name;
                for (char& ch : lower) ch = char(std::tolower(uint8_t(ch)));
                ASSERT_EQ(owner.FindComponent(lower), c) << name;
            }
            EXPECT_EQ(owner.ComponentCount(), int(expected.size()));
        }
    }
    EXPECT_EQ(owner.FindComponent("c0x"), nullptr);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    // A second component cannot take a name in use, whatever its case.
    ASSERT_FALSE(expected.empty());
    auto* extra = new TComponent(&owner);
    EXPECT_THROW(extra->SetName(expected.begin()->first), EComponentError);
    TComponent stranger(nullptr);
    stranger.SetName(expected.begin()->first);
    // The clash has to be found before the owner takes the component in: the refused one must be
    // left without an owner.
    EXPECT_THROW(owner.InsertComponent(&stranger), EComponentError);
    EXPECT_EQ(stranger.Owner(), nullptr);
}

}  // namespace
