// Program start-up and shutdown: units in order, finalised in reverse after
// the exit procedures, also when something raises or ends the process from
// inside, and when the display goes away; exceptions reaching the message
// loop go to the exception box.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/StdCtrls.h"
#include "platform/Units.h"
#include "tests/support/CaseNames.h"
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

// --- A process ended from inside the program ---------------------------------
// A library may call std::exit from inside the program (Qt does when the
// display goes away). What the shutdown has not done yet still runs, in
// order, before the process ends; each case runs in a process of its own.

// Written at once: the process ends with what it has written.
void Note(const char* what) { std::fprintf(stderr, "%s\n", what); }
template <int N>
void NoteInit() { Note(("init " + std::to_string(N)).c_str()); }
template <int N>
void NoteFin() { Note(("fin " + std::to_string(N)).c_str()); }

struct EndedInside {
    const char* Where;
    std::vector<TUnit> Units;
    void (*Body)();
    int Status;
    // What ran, one line each.
    const char* Journal;
};

void PrintTo(const EndedInside& c, std::ostream* os) { *os << c.Where; }

class ProcessEndedInside : public testing::TestWithParam<EndedInside> {};

TEST_P(ProcessEndedInside, FinishesTheShutdownInOrder)
{
    const EndedInside& c = GetParam();
    EXPECT_EXIT(std::exit(RunProgram(c.Units, c.Body)), testing::ExitedWithCode(c.Status), c.Journal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessEndedInside,
    testing::Values(
        EndedInside{"the body",
                    {{"A", NoteInit<1>, NoteFin<1>}, {"B", NoteInit<2>, NoteFin<2>}},
                    [] {
                        AddExitProc([] { Note("exit proc"); });
                        Note("body");
                        std::exit(3);
                    },
                    3, "^init 1\ninit 2\nbody\nexit proc\nfin 2\nfin 1\n$"},
        // The newest procedure ends the process; the older one still runs.
        EndedInside{"an exit procedure",
                    {{"A", NoteInit<1>, NoteFin<1>}},
                    [] {
                        AddExitProc([] { Note("exit proc 1"); });
                        AddExitProc([] {
                            Note("exit proc 2");
                            std::exit(4);
                        });
                    },
                    4, "^init 1\nexit proc 2\nexit proc 1\nfin 1\n$"},
        EndedInside{"a unit's finalisation",
                    {{"A", NoteInit<1>, NoteFin<1>},
                     {"B", NoteInit<2>,
                      [] {
                          Note("fin 2");
                          std::exit(5);
                      }},
                     {"C", NoteInit<3>, NoteFin<3>}},
                    [] { Note("body"); }, 5, "^init 1\ninit 2\ninit 3\nbody\nfin 3\nfin 2\nfin 1\n$"},
        // A unit whose initialisation did not finish is not finalised.
        EndedInside{"a unit's initialisation",
                    {{"A", NoteInit<1>, NoteFin<1>},
                     {"B",
                      [] {
                          Note("init 2");
                          std::exit(6);
                      },
                      NoteFin<2>},
                     {"C", NoteInit<3>, NoteFin<3>}},
                    [] { Note("body"); }, 6, "^init 1\ninit 2\nfin 1\n$"}),
    PrintedCaseName());

// A widget set whose connection to the display broke.
class TLostDisplay : public THeadlessWidgetSet {
public:
    bool DisplayLost() override { return true; }
    void ProcessMessages(bool) override { ++processed; }
    int processed = 0;
};

TLostDisplay lostDisplay;

TEST(DisplayLost, TheShutdownRunsAndTheProcessEndsWithItsOwnStatus)
{
    // The toolkit's unit finalises after the forms, as in the programs.
    const std::vector<TUnit> units{
        {"WidgetSet", [] { SetWidgetSet(&lostDisplay); },
         [] {
             Note("widget set down");
             SetWidgetSet(nullptr);
         }},
        {"Forms", FormsInitialization,
         [] {
             Note("forms down");
             FormsFinalization();
         }}};
    EXPECT_EXIT(std::exit(RunProgram(units,
                                     [] {
                                         AddExitProc([] { Note("exit proc"); });
                                         // As Qt's X11 plugin does.
                                         std::exit(1);
                                     })),
                testing::ExitedWithCode(kExitDisplayLost), "^exit proc\nforms down\nwidget set down\n$");
}

TEST(DisplayLost, ABodyThatComesBackWithoutItsDisplayEndsWithItsStatus)
{
    // The message loop does not run without a display and the body comes
    // back, finished or not.
    for (void (*body)() : {+[] {}, +[] { Raise(); }}) {
        journal.clear();
        const int status = RunProgram({{"WidgetSet", [] { SetWidgetSet(&lostDisplay); }, [] { SetWidgetSet(nullptr); }},
                                       {"A", Init<1>, Fin<1>}},
                                      body);
        EXPECT_EQ(status, kExitDisplayLost);
        EXPECT_EQ(journal, (std::vector<std::string>{"init 1", "fin 1"}));
    }
}

TEST(DisplayLost, AModalFormEndsUnanswered)
{
    THeadlessPlatform platform;
    SetWidgetSet(&lostDisplay);
    auto* form = new TForm(Application);
    const TModalResult result = form->ShowModal();
    SetWidgetSet(&platform.WidgetSet());
    EXPECT_EQ(result, mrNone);
    EXPECT_EQ(lostDisplay.processed, 0) << "no message loop runs without a display";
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
