// Build 3.5: the test window on the class library's plain form.
#include "app/BenchpadMain.h"
#include "platform/qt/QtWidgetSet.h"

std::vector<TUnit> BenchpadUnits()
{
    return {
        {"QtWidgetSet", QtWidgetSetInitialization, QtWidgetSetFinalization},
        {"Forms", FormsInitialization, FormsFinalization},
        {"StdCtrls", StdCtrlsInitialization, StdCtrlsFinalization},
        {"cxTextEdit", cxTextEditInitialization, cxTextEditFinalization},
        {"BenchpadMain", nullptr, nullptr},
    };
}
