// Geometry in the model: anchors when the window is resized, and the
// platform's form scaling when a form designed at one density is read on a
// screen of another.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/BenchpadMain.h"
#include "platform/ExtCtrls.h"
#include "tests/support/HeadlessWidgetSet.h"

namespace {

// The defaulted comparison covers all four numbers, so one expectation checks a control's whole
// geometry.
struct Rect {
    int left, top, width, height;
    bool operator==(const Rect&) const = default;
};
Rect BoundsOf(const TControl* c) { return {c->Left(), c->Top(), c->Width(), c->Height()}; }
// GoogleTest finds this by argument lookup and prints failed bounds as numbers instead of raw
// bytes.
void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.width << " x " << r.height << ")";
}

// Gives each test a fresh form on a headless platform. The platform member is built first, then
// the control units are initialised, and only then is the form created from them.
class ControlsTest : public testing::Test {
protected:
    explicit ControlsTest(int pixelsPerInch = 96) : platform_(pixelsPerInch)
    {
        StdCtrlsInitialization();
        cxTextEditInitialization();
        Application->CreateForm(form_);
    }
    ~ControlsTest() override
    {
        // The components go before the units they rely on are finalised, and the units in reverse
        // order of their start. The platform, a member, outlives this body.
        Application->DestroyComponents();
        cxTextEditFinalization();
        StdCtrlsFinalization();
    }
    // What the window system does when the user drags the frame.
    void ResizeClientArea(int width, int height)
    {
        // The message carries the client size, not the outer size: a client width of 347 belongs
        // to a form width of 355.
        SendMessageA(form_->Handle(), WM_SIZE, 0, MAKELPARAM(width, height));
    }

    THeadlessPlatform platform_;
    TForm1* form_ = nullptr;
};

TEST_F(ControlsTest, ResizingTheWindowWidensTheEditOnly)
{
    const Rect label = BoundsOf(form_->Label2), button = BoundsOf(form_->Button1);
    ResizeClientArea(347 + 100, 127 + 40);
    EXPECT_EQ(form_->Width(), 355 + 100);
    // Only the width takes up the extra 100; the 40 added to the height changes nothing, as the
    // edit is not tied to the bottom.
    EXPECT_EQ(BoundsOf(form_->cxTextEdit1), (Rect{96, 40, 238 + 100, 21}));
    EXPECT_EQ(BoundsOf(form_->Label2), label);
    EXPECT_EQ(BoundsOf(form_->Button1), button);

    // Shrinking past the edit's width and growing back does not drift.
    ResizeClientArea(50, 127);
    // The loss of 297 would leave 238 - 297 = -59, which is held at 0. Growing back must still
    // give 238, so the anchoring cannot start from the clamped width.
    EXPECT_EQ(form_->cxTextEdit1->Width(), 0);
    ResizeClientArea(347, 127);
    EXPECT_EQ(BoundsOf(form_->cxTextEdit1), (Rect{96, 40, 238, 21}));
}

TEST_F(ControlsTest, RightAnchoredControlMovesAndUnanchoredOneKeepsItsCentre)
{
    auto* right = new TButton(form_);
    right->SetParent(form_);
    right->SetBounds(300, 10, 40, 20);
    right->SetAnchors({akTop, akRight});
    auto* floating = new TButton(form_);
    floating->SetParent(form_);
    floating->SetBounds(100, 10, 40, 20);
    floating->SetAnchors({});
    ResizeClientArea(347 + 60, 127 + 20);
    // The right-anchored button moves by the full 60. The one without anchors moves by half of
    // each change: 100 + 30 and 10 + 10.
    EXPECT_EQ(BoundsOf(right), (Rect{360, 10, 40, 20}));
    EXPECT_EQ(BoundsOf(floating), (Rect{130, 20, 40, 20}));
}

// Same fixture on a 120 dpi screen; the density goes to the base constructor because the form is
// read there.
class HighDensityTest : public ControlsTest {
protected:
    HighDensityTest() : ControlsTest(120) {}
};

TEST_F(HighDensityTest, FormDesignedAt96IsScaledBy120Over96)
{
    EXPECT_EQ(form_->PixelsPerInch(), 120);
    // Exactly 433.75, and the height below is 158.75.
    EXPECT_EQ(form_->ClientWidth(), 434);   // 347 * 1.25, rounded
    EXPECT_EQ(form_->ClientHeight(), 159);  // 127 * 1.25, rounded
    EXPECT_EQ(form_->Left(), 208) << "a form keeps its place";
    // From -11: -13.75 rounds to -14.
    EXPECT_EQ(form_->Font()->Height(), -14);
    EXPECT_EQ(form_->Button1->Font()->Height(), -14) << "children follow the form's font";
    EXPECT_EQ(BoundsOf(form_->Button1), (Rect{120, 100, 94, 31}));
    // The edit's 238 scales to 297.5, and the half rounds up to 298; its height of 21 gives 26.25
    // and so 26.
    EXPECT_EQ(BoundsOf(form_->cxTextEdit1), (Rect{120, 50, 298, 26}));

    // Anchors start from the scaled layout.
    ResizeClientArea(434 + 10, 159);
    EXPECT_EQ(form_->cxTextEdit1->Width(), 308);
}


// --- Extreme values and odd structures from code ----------------------------------

TEST_F(ControlsTest, AControlCannotBecomeItsOwnParentOrAncestor)
{
    auto* outer = new TPanel(form_);
    outer->SetParent(form_);
    auto* inner = new TPanel(form_);
    inner->SetParent(outer);
    // Covers the control itself, a direct child and a deeper descendant. A refused call must leave
    // the existing parents in place, as checked below.
    EXPECT_THROW(outer->SetParent(outer), Exception);
    EXPECT_THROW(outer->SetParent(inner), Exception);
    EXPECT_THROW(form_->SetParent(inner), Exception);
    EXPECT_EQ(outer->Parent(), form_);
    EXPECT_EQ(inner->Parent(), outer);
    EXPECT_EQ(form_->Parent(), nullptr);
}

// A panel that counts how often it was destroyed.
class TCountedPanel : public TPanel {
public:
    TCountedPanel(TComponent* owner, std::map<std::string, int>& destroyed, std::string name)
        : TPanel(owner), destroyed_(destroyed), name_(std::move(name))
    {
    }
    // Counts by name in the test's map, which is held by reference and must outlive the panel.
    ~TCountedPanel() override { ++destroyed_[name_]; }

private:
    std::map<std::string, int>& destroyed_;
    std::string name_;
};

// A frame owns a host panel that sits on the form, and the frame is placed
// on that host: each would free the other, as owner and as parent.
TEST_F(ControlsTest, OwnerPlacedInsideWhatItOwnsIsFreedOnce)
{
    // Deleting from either end of the cycle must free both panels.
    for (const bool frameFirst : {false, true}) {
        std::map<std::string, int> destroyed;
        auto* frame = new TCountedPanel(nullptr, destroyed, "frame");
        auto* host = new TCountedPanel(frame, destroyed, "host");
        host->SetParent(form_);
        frame->SetParent(host);
        if (frameFirst) delete frame;
        else delete host;
        // A count of 2 would mean a double destruction, a missing name a leak.
        EXPECT_EQ(destroyed, (std::map<std::string, int>{{"frame", 1}, {"host", 1}})) << frameFirst;
        // Only the form's own three controls are left, so the host has also removed itself from
        // its parent.
        EXPECT_EQ(form_->ControlCount(), 3);
    }
}

TEST_F(ControlsTest, GeometryFromCodeIsKeptWithinWhatAScreenHolds)
{
    auto* panel = new TPanel(form_);
    panel->SetParent(form_);
    panel->SetBounds(0, 0, 200, 100);
    auto* child = new TButton(form_);
    child->SetParent(panel);
    child->SetBounds(10, 10, 100, 20);
    child->SetAnchors({akLeft, akTop, akRight, akBottom});

    panel->SetBounds(INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX);
    // The limit is 16777216 (2 to the power 24) either way; sizes stop at 0 below, as the form's
    // height shows further down.
    EXPECT_EQ(BoundsOf(panel), (Rect{16777216, -16777216, 16777216, 16777216}));
    // The child is tied to all four sides and grows by what the panel really gained after
    // clamping, 16777216 - 200 across, not by the value asked for.
    EXPECT_EQ(BoundsOf(child), (Rect{10, 10, 100 + 16777216 - 200, 20 + 16777216 - 100}));
    panel->SetBounds(0, 0, 200, 100);
    EXPECT_EQ(BoundsOf(child), (Rect{10, 10, 100, 20})) << "anchoring starts from the placed bounds again";

    // A form's client area is its size less the frame, without overflow.
    form_->SetClientWidth(INT32_MAX);
    form_->SetClientHeight(INT32_MIN);
    EXPECT_EQ(form_->Width(), 16777216);
    EXPECT_EQ(form_->Height(), 0);

    // Scaling by the largest factors stays in range as well.
    child->SetBounds(16777216, -16777216, 16777216, 16777216);
    panel->ScaleBy(INT32_MAX, 1);
    EXPECT_EQ(BoundsOf(child), (Rect{16777216, -16777216, 16777216, 16777216}));
    EXPECT_EQ(panel->Width(), 16777216);
}

// Height is minus size times dpi over 72: at 96 dpi, 9 points give -12. Signs are opposite, so the
// smallest size ends at the positive limit. Going back, 16777216 * 72 / 96 is 12582912.
TEST(Fonts, SizesAndHeightsStayWithinWhatAScreenHolds)
{
    TFont font;
    font.SetPixelsPerInch(96);
    font.SetSize(INT32_MAX);
    EXPECT_EQ(font.Height(), -16777216);
    font.SetSize(INT32_MIN);
    EXPECT_EQ(font.Height(), 16777216);
    font.SetHeight(INT32_MIN);
    EXPECT_EQ(font.Height(), -16777216);
    EXPECT_EQ(font.Size(), 12582912);
    font.SetSize(9);
    EXPECT_EQ(font.Height(), -12);
}

TEST(MulDivTest, RoundsHalvesAwayFromZeroAndAnswersMinusOneWhenTheResultDoesNotFit)
{
    // The product needs 64 bits: INT32_MAX squared over INT32_MAX must come out exact. Negating
    // INT32_MIN gives 2147483648, one more than fits, hence -1, the same answer as for a zero
    // divisor.
    const struct {
        int a, b, c, result;
    } cases[] = {
        {347, 120, 96, 434},  {-11, 120, 96, -14},    {5, 1, 2, 3},       {-5, 1, 2, -3},
        {5, 2, 0, -1},        {INT32_MAX, 2, 1, -1},  {INT32_MIN, -1, 1, -1}, {INT32_MIN, 1, -1, -1},
        {INT32_MAX, 1, 1, INT32_MAX}, {INT32_MIN, 1, 1, INT32_MIN}, {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " * " << c.b << " / " << c.c;
}

}  // namespace
