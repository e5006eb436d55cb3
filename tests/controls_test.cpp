// Geometry in the model: anchors when the window is resized, and the
// platform's form scaling when a form designed at one density is read on a
// screen of another.
#include <gtest/gtest.h>

#include "app/BenchpadMain.h"
#include "tests/support/HeadlessWidgetSet.h"

namespace {

struct Rect {
    int left, top, width, height;
    bool operator==(const Rect&) const = default;
};
Rect BoundsOf(const TControl* c) { return {c->Left(), c->Top(), c->Width(), c->Height()}; }
void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.width << " x " << r.height << ")";
}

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
        Application->DestroyComponents();
        cxTextEditFinalization();
        StdCtrlsFinalization();
    }
    // What the window system does when the user drags the frame.
    void ResizeClientArea(int width, int height)
    {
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
    EXPECT_EQ(BoundsOf(form_->cxTextEdit1), (Rect{96, 40, 238 + 100, 21}));
    EXPECT_EQ(BoundsOf(form_->Label2), label);
    EXPECT_EQ(BoundsOf(form_->Button1), button);

    // Shrinking past the edit's width and growing back does not drift.
    ResizeClientArea(50, 127);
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
    EXPECT_EQ(BoundsOf(right), (Rect{360, 10, 40, 20}));
    EXPECT_EQ(BoundsOf(floating), (Rect{130, 20, 40, 20}));
}

class HighDensityTest : public ControlsTest {
protected:
    HighDensityTest() : ControlsTest(120) {}
};

TEST_F(HighDensityTest, FormDesignedAt96IsScaledBy120Over96)
{
    EXPECT_EQ(form_->PixelsPerInch(), 120);
    EXPECT_EQ(form_->ClientWidth(), 434);   // 347 * 1.25, rounded
    EXPECT_EQ(form_->ClientHeight(), 159);  // 127 * 1.25, rounded
    EXPECT_EQ(form_->Left(), 208) << "a form keeps its place";
    EXPECT_EQ(form_->Font()->Height(), -14);
    EXPECT_EQ(form_->Button1->Font()->Height(), -14) << "children follow the form's font";
    EXPECT_EQ(BoundsOf(form_->Button1), (Rect{120, 100, 94, 31}));
    EXPECT_EQ(BoundsOf(form_->cxTextEdit1), (Rect{120, 50, 298, 26}));

    // Anchors start from the scaled layout.
    ResizeClientArea(434 + 10, 159);
    EXPECT_EQ(form_->cxTextEdit1->Width(), 308);
}

}  // namespace
