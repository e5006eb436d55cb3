// The harness program: units up, the test window, the message loop, units
// down. It takes no command line.
#include "BenchpadMain.h"
#include "Units.h"
#include "qt/QtWidgetSet.h"

int main()
{
    return RunProgram(
        {
            {"QtWidgetSet", QtWidgetSetInitialization, QtWidgetSetFinalization},
            {"Forms", FormsInitialization, FormsFinalization},
            {"StdCtrls", StdCtrlsInitialization, StdCtrlsFinalization},
            {"cxTextEdit", cxTextEditInitialization, cxTextEditFinalization},
            {"BenchpadMain", nullptr, nullptr},
        },
        [] {
            Application->Initialize();
            Application->CreateForm(Form1);
            Application->Run();
        });
}
