#include "aqDocking.h"

#include "rtl/ClassDecl.h"

const TClassInfo& TaqCustomDockingControl::StaticClass()
{
    static const TClassInfo info = TClassDecl<TaqCustomDockingControl>("TaqCustomDockingControl");
    return info;
}

const TClassInfo& TaqDockingControl::StaticClass()
{
    static const TClassInfo info = TClassDecl<TaqDockingControl>("TaqDockingControl")
        .Str<&TaqDockingControl::Caption, &TaqDockingControl::SetCaption>("Caption");
    return info;
}

TaqCustomDockingControl::TaqCustomDockingControl(TComponent* owner) : TWinControl(owner)
{
    SetBounds(0, 0, 200, 150);
}

void aqDockingInitialization() { RegisterClass(&TaqDockingControl::StaticClass()); }
void aqDockingFinalization() { UnRegisterClass(&TaqDockingControl::StaticClass()); }
