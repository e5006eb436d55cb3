// The crash reporter's boxes as the settings make them, headless: texts,
// which buttons, and the wait box the window test cannot catch reliably.
#include <gtest/gtest.h>

#include "packs/crashreport/helper/CrashBoxes.h"
#include "tests/support/HeadlessWidgetSet.h"

namespace {

// Builds the reporter's boxes on a headless platform and reads back their captions, labels and
// buttons. TextsOf walks what a box owns in index order and keeps the controls that As<T> accepts,
// so the vectors compared pin down the order of the buttons as well as their texts. The fixture's
// platform member exists before a test body runs, and so before the first box is made.
template <class T>
std::vector<std::string> TextsOf(const TComponent* owner)
{
    std::vector<std::string> texts;
    for (int i = 0; i < owner->ComponentCount(); ++i)
        if (auto* control = As<T>(owner->Components(i))) texts.push_back(control->GetText());
    return texts;
}

class CrashBoxesTest : public testing::Test {
protected:
    THeadlessPlatform platform_;
};

TEST_F(CrashBoxesTest, TheWaitBoxAndTheTitleSayWhatTheSettingsSay)
{
    TCrashSettings settings;
    auto* wait = new TWaitBox(Application, settings);
    EXPECT_EQ(wait->Caption(), "Information");
    EXPECT_EQ(TextsOf<TLabel>(wait), std::vector<std::string>{"Please wait a moment..."});
    EXPECT_EQ(BoxTitle(settings, "benchpad31"), "benchpad31");
    settings.BoxTitle = "%appname% - %appname%";
    EXPECT_EQ(BoxTitle(settings, "x"), "x - x");
}

TEST_F(CrashBoxesTest, TheExceptionBoxOffersWhatTheFailureAllowsAndAlwaysAWayOut)
{
    TCrashSettings shipped;
    TCrashSettings noClose;
    noClose.CloseButtonVisible = false;
    noClose.SendButtonVisible = false;
    // Settings is a reference, so shipped and noClose must outlive the table.
    struct TCase {
        const char* What;
        const TCrashSettings& Settings;
        bool CanContinue;
        std::vector<std::string> Buttons;
    };
    // noClose hides the close button, yet it comes back when the program cannot continue. The send
    // button stays hidden in both of its cases.
    const TCase cases[] = {
        {"message loop", shipped, true,
         {"send bug report", "show bug report", "continue application", "restart application", "close application"}},
        {"fatal", shipped, false, {"send bug report", "show bug report", "restart application", "close application"}},
        {"close hidden, may go on", noClose, true, {"show bug report", "continue application", "restart application"}},
        {"close hidden, may not go on", noClose, false, {"show bug report", "restart application", "close application"}},
    };
    for (const TCase& test : cases) {
        TExceptionBoxContent content;
        content.AppName = "benchpad31";
        content.Summary = "EConvertError: 'x' is not a valid integer value";
        content.CanContinue = test.CanContinue;
        content.WhyNoContinue = "The application cannot continue after a fatal signal.";
        auto* box = new TExceptionBox(Application, test.Settings, content);
        EXPECT_EQ(box->Caption(), "benchpad31") << test.What;
        EXPECT_EQ(TextsOf<TButton>(box), test.Buttons) << test.What;
        const std::vector<std::string> labels = TextsOf<TLabel>(box);
        // Stops the test here if there is no label, since labels[0] is read next.
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_TRUE(labels[0].starts_with("An error occurred in the application.\nEConvertError: 'x'")) << labels[0];
        // The reason is in the text exactly when continuing is ruled out, although WhyNoContinue
        // is set in every case.
        EXPECT_EQ(labels[0].find("cannot continue") != std::string::npos, !test.CanContinue) << test.What;
        delete box;
    }
}

}  // namespace
