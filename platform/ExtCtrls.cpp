#include "platform/ExtCtrls.h"

#include "base/ClassDecl.h"

const TClassInfo& TCustomPanel::StaticClass()
{
    static const TClassInfo info = TClassDecl<TCustomPanel>("TCustomPanel");
    return info;
}

const TClassInfo& TPanel::StaticClass()
{
    static const TClassInfo info = TClassDecl<TPanel>("TPanel").Str<&TPanel::GetText, &TPanel::SetText>("Caption");
    return info;
}

TCustomPanel::TCustomPanel(TComponent* owner) : TWinControl(owner)
{
    // This size holds until a resource or the program sets another one.
    SetBounds(0, 0, 185, 41);
}

void ExtCtrlsInitialization() { RegisterClass(&TPanel::StaticClass()); }
void ExtCtrlsFinalization() { UnRegisterClass(&TPanel::StaticClass()); }
