// The widget-set seam: peer kinds of the class library and of the packs,
// and the screen density fonts take when they are made.
#include <gtest/gtest.h>

#include "packs/docking/aqDocking.h"
#include "platform/Graphics.h"
#include "tests/support/HeadlessWidgetSet.h"

namespace {

// Notes which peers the controls ask for.
class TRecordingWidgetSet : public THeadlessWidgetSet {
public:
    using THeadlessWidgetSet::THeadlessWidgetSet;
    std::unique_ptr<TPeer> CreatePeer(TControl&, TPeerKind kind, HWND, TPeer*) override
    {
        // Both values are looked up during the call and the name is kept as text, so a test can
        // check a registered kind without knowing its number.
        requested.emplace_back(PeerKindName(kind), WidgetClassOf(kind));
        return nullptr;
    }
    std::vector<std::pair<std::string, TWidgetClass>> requested;
};

TEST(PeerKinds, TheClassLibrarysKindsAreMadeAsTheirOwnWidgets)
{
    const std::pair<TPeerKind, TWidgetClass> kinds[] = {
        {TPeerKind::Form, TWidgetClass::Form},           {TPeerKind::Label, TWidgetClass::Label},
        {TPeerKind::Button, TWidgetClass::Button},       {TPeerKind::Edit, TWidgetClass::Edit},
        {TPeerKind::Panel, TWidgetClass::Panel},         {TPeerKind::StatusBar, TWidgetClass::StatusBar},
        {TPeerKind::ListBox, TWidgetClass::ListBox},     {TPeerKind::ComboBox, TWidgetClass::ComboBox},
        {TPeerKind::TreeView, TWidgetClass::TreeView},
    };
    for (const auto& [kind, widget] : kinds) {
        SCOPED_TRACE(PeerKindName(kind));
        EXPECT_EQ(WidgetClassOf(kind), widget);
        // Registering a built-in name again with its own widget class hands back the existing
        // enumerator, not a new kind.
        EXPECT_EQ(RegisterPeerKind(PeerKindName(kind), widget), kind) << "a name keeps its kind";
    }
}

TEST(PeerKinds, ARegisteredKindIsNewOnceAndTheSameAfterwards)
{
    const TPeerKind first = RegisterPeerKind("TestHost", TWidgetClass::DockHost);
    EXPECT_GT(uint16_t(first), uint16_t(TPeerKind::TreeView));
    EXPECT_EQ(RegisterPeerKind("TestHost", TWidgetClass::DockHost), first);
    // A kind is identified by its name: two names sharing DockHost still get different kinds.
    EXPECT_NE(RegisterPeerKind("TestOtherHost", TWidgetClass::DockHost), first);
    EXPECT_EQ(PeerKindName(first), "TestHost");
    EXPECT_EQ(WidgetClassOf(first), TWidgetClass::DockHost);
    // Asking for a known name with another widget class throws; the first pairing stands.
    EXPECT_THROW(RegisterPeerKind("TestHost", TWidgetClass::Panel), Exception) << "one name, one widget";
}

TEST(PeerKinds, TheDockingPackAsksForTheKindItRegistered)
{
    TRecordingWidgetSet widgetSet;
    SetWidgetSet(&widgetSet);
    {
        // The inner block destroys the control while the recording set is still installed.
        TaqDockingControl host(nullptr);
        host.HandleNeeded();
    }
    // Uninstalled before the checks: a failing ASSERT_EQ returns at once and would leave the
    // global pointer on a dead local.
    SetWidgetSet(nullptr);
    // ASSERT, not EXPECT, because the next lines index element 0. Exactly one request also shows
    // that the null peer returned above leads to no second try.
    ASSERT_EQ(widgetSet.requested.size(), 1u);
    EXPECT_EQ(widgetSet.requested[0].first, "DockingControl");
    EXPECT_EQ(widgetSet.requested[0].second, TWidgetClass::DockHost);
}

TEST(ScreenDensity, FontsTakeTheDensityOfTheScreenThatLivesWhenTheyAreMade)
{
    EXPECT_EQ(TFont().PixelsPerInch(), 96) << "no screen object";
    {
        THeadlessPlatform platform(144);
        EXPECT_EQ(ScreenPixelsPerInch(), 144);
        TFont font;
        EXPECT_EQ(font.PixelsPerInch(), 144);
        font.SetSize(10);
        // 10 points at 144 pixels per inch are 10 * 144 / 72 = 20 pixels, held as a negative
        // height.
        EXPECT_EQ(font.Height(), -20);
    }
    EXPECT_EQ(ScreenPixelsPerInch(), 96) << "the screen object is gone";
    EXPECT_EQ(TFont().PixelsPerInch(), 96);
}

}  // namespace
