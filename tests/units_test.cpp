// Program start-up and shutdown: units in order, finalised in reverse after
// the exit procedures, also when something raises; exceptions reaching the
// message loop go to the exception box.
#include <gtest/gtest.h>

#include "platform/StdCtrls.h"
#include "platform/Units.h"
#include "tests/support/HeadlessWidgetSet.h"

namespace {

std::vector<std::string> journal;

template <int N>
void Init() { journal.push_back("init " + std::to_string(N)); }
template <int N>
void Fin() { journal.push_back("fin " + std::to_string(N)); }
void Raise() { throw EConvertError("unit failed"); }

TEST(RunProgram, InitialisesInOrderAndFinalisesInReverseAfterTheExitProcedures)
{
    journal.clear();
    const int status = RunProgram({{"A", Init<1>, Fin<1>}, {"B", Init<2>, nullptr}, {"C", nullptr, Fin<3>}}, [] {
        journal.push_back("body");
        AddExitProc([] { journal.push_back("exit proc"); });
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"init 1", "init 2", "body", "exit proc", "fin 3", "fin 1"}));
}

TEST(RunProgram, AFailingUnitStopsStartUpAndOnlyInitialisedUnitsAreFinalised)
{
    journal.clear();
    const int status =
        RunProgram({{"A", Init<1>, Fin<1>}, {"B", Raise, Fin<2>}, {"C", Init<3>, Fin<3>}}, [] { journal.push_back("body"); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"init 1", "fin 1"}));
}

TEST(RunProgram, AnExceptionFromTheBodyStillFinalisesEveryUnit)
{
    journal.clear();
    const int status = RunProgram({{"A", Init<1>, Fin<1>}, {"B", Init<2>, Fin<2>}}, [] { Raise(); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"init 1", "init 2", "fin 2", "fin 1"}));
}

TEST(MessageLoop, AnExceptionFromAnEventIsShownAndTheProgramGoesOn)
{
    THeadlessPlatform platform;
    auto* button = new TButton(Application);
    button->SetOnClick({button, [](TObject&, TObject*) { throw EConvertError("'x' is not a valid integer value"); }});
    // What the toolkit does when the button is clicked.
    CallGuarded([&] { SendMessageA(button->Handle(), WM_COMMAND, WPARAM(MAKELPARAM(0, BN_CLICKED)), 0); });
    EXPECT_EQ(platform.WidgetSet().shownMessages, (std::vector<std::string>{"'x' is not a valid integer value"}));
    CallGuarded([&] { SendMessageA(button->Handle(), WM_COMMAND, WPARAM(MAKELPARAM(0, BN_CLICKED)), 0); });
    EXPECT_EQ(platform.WidgetSet().shownMessages.size(), 2u);
}

}  // namespace
