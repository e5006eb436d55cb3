// Qt's event loop ended from inside by std::exit, as Qt's X11 plugin ends it
// when the display goes away: the program's shutdown still runs in order,
// the windows and the application object are torn down while Qt is whole
// (under the sanitizers, any use of what Qt has freed fails the test), and
// the process ends with the status exit was given. Qt's offscreen platform
// needs no display.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/Units.h"
#include "platform/qt/QtWidgetSet.h"

namespace {

void Note(const char* what) { std::fprintf(stderr, "%s\n", what); }

void ExitFromTheLoop(TObject&, TObject*)
{
    Note("in the loop");
    std::exit(3);
}

void Body()
{
    AddExitProc([] { Note("exit proc"); });
    auto* form = new TForm(Application);
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetOnClick({button, ExitFromTheLoop});
    form->Show();
    // Handled once Qt's event loop runs.
    PostMessageA(button->Handle(), WM_COMMAND, WPARAM(MAKELPARAM(0, BN_CLICKED)), 0);
    WidgetSet()->RunMessageLoop();
    Note("the loop came back");
}

TEST(QtEventLoop, EndedFromInsideFinishesTheShutdownInOrder)
{
    const std::vector<TUnit> units{{"QtWidgetSet", QtWidgetSetInitialization,
                                    [] {
                                        QtWidgetSetFinalization();
                                        Note("widget set down");
                                    }},
                                   {"Forms", FormsInitialization,
                                    [] {
                                        FormsFinalization();
                                        Note("forms down");
                                    }},
                                   {"StdCtrls", StdCtrlsInitialization, StdCtrlsFinalization}};
    // Qt may add lines of its own between ours.
    EXPECT_EXIT(
        {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            std::exit(RunProgram(units, Body));
        },
        testing::ExitedWithCode(3), "in the loop\n(.*\n)?exit proc\n(.*\n)?forms down\n(.*\n)?widget set down\n$");
}

}  // namespace
