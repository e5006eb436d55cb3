/*
 * Runs six units' initializations in a fixed order, the class library's own first, then the
 * docking pack and the editor pack.
 */
#include "framework/FormClasses.h"

#include "packs/docking/aqDocking.h"
#include "packs/editors/cxTextEdit.h"
#include "platform/ComCtrls.h"
#include "platform/ExtCtrls.h"
#include "platform/Menus.h"
#include "platform/StdCtrls.h"

void RegisterFormClasses()
{
    StdCtrlsInitialization();
    ExtCtrlsInitialization();
    ComCtrlsInitialization();
    MenusInitialization();
    aqDockingInitialization();
    cxTextEditInitialization();
}
