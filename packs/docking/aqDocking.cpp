/*
 * Publishes the docking controls' class information and registers the concrete class and its peer
 * kind at initialization; finalization takes back only the class.
 */
#include "packs/docking/aqDocking.h"

#include "base/ClassDecl.h"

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

TPeerKind TaqCustomDockingControl::PeerKind() const { return DockingControlPeerKind(); }

TPeerKind DockingControlPeerKind()
{
    // The static local makes registration run once; later calls return the same kind.
    static const TPeerKind kind = RegisterPeerKind("DockingControl", TWidgetClass::DockHost);
    return kind;
}

void aqDockingInitialization()
{
    // The result is dropped: the call is made for its registration, ahead of the class.
    DockingControlPeerKind();
    RegisterClass(&TaqDockingControl::StaticClass());
}
void aqDockingFinalization() { UnRegisterClass(&TaqDockingControl::StaticClass()); }
