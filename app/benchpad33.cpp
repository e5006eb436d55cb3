// Build 3.3: the test window on the in-house application form, with the
// framework, the style model and the shared tables.
#include "BenchpadMain.h"
#include "ComCtrls.h"
#include "CustomForm.h"
#include "ExtCtrls.h"
#include "International.h"
#include "MasterWin.h"
#include "Menus.h"
#include "UTILS.h"
#include "aqDocking.h"
#include "dbutil.h"
#include "kStyles.h"
#include "qt/QtWidgetSet.h"

std::vector<TUnit> BenchpadUnits()
{
    return {
        {"QtWidgetSet", QtWidgetSetInitialization, QtWidgetSetFinalization},
        {"Forms", FormsInitialization, FormsFinalization},
        {"StdCtrls", StdCtrlsInitialization, StdCtrlsFinalization},
        {"ExtCtrls", ExtCtrlsInitialization, ExtCtrlsFinalization},
        {"ComCtrls", ComCtrlsInitialization, ComCtrlsFinalization},
        {"Menus", MenusInitialization, MenusFinalization},
        {"aqDocking", aqDockingInitialization, aqDockingFinalization},
        {"cxTextEdit", cxTextEditInitialization, cxTextEditFinalization},
        {"CustomForm", CustomFormInitialization, CustomFormFinalization},
        {"dbutil", dbutilInitialization, dbutilFinalization},
        {"UTILS", UTILSInitialization, UTILSFinalization},
        {"MasterWin", MasterWinInitialization, MasterWinFinalization},
        {"International", InternationalInitialization, InternationalFinalization},
        {"kStyles", kStylesInitialization, kStylesFinalization},
        {"BenchpadMain", nullptr, nullptr},
    };
}
