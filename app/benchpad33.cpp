// Build 3.3: the test window on the in-house application form, with the
// framework, the style model and the shared tables.
#include "app/BenchpadMain.h"
#include "framework/CustomForm.h"
#include "framework/International.h"
#include "framework/MasterWin.h"
#include "packs/docking/aqDocking.h"
#include "platform/ComCtrls.h"
#include "platform/ExtCtrls.h"
#include "platform/Menus.h"
#include "platform/qt/QtWidgetSet.h"
#include "styles/kStyles.h"
#include "tables/UTILS.h"
#include "tables/dbutil.h"

// Program.cpp's main hands this list to RunBenchpad, which brings the units up before Form1 is
// created and takes them down after the message loop ends.
std::vector<TUnit> BenchpadUnits()
{
    // Each row is a name, a start procedure and an end procedure, and its place in the list sets
    // when it starts. The form's unit stands last, with null for both because it has nothing to
    // run. Build 3.5's five units appear here in the same relative order, with ten more set
    // between them.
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
