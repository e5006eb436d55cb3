// Docking controls: a host a form can be docked into; it shows the docked
// form's caption as its own.
#pragma once

#include "platform/Controls.h"

class TaqCustomDockingControl : public TWinControl {
    BP_CLASS(TaqCustomDockingControl, TWinControl)
public:
    explicit TaqCustomDockingControl(TComponent* owner);
    std::string Caption() const { return GetText(); }
    void SetCaption(const std::string& caption) { SetText(caption); }

protected:
    TPeerKind PeerKind() const override;
};

class TaqDockingControl : public TaqCustomDockingControl {
    BP_CLASS(TaqDockingControl, TaqCustomDockingControl)
public:
    using TaqCustomDockingControl::TaqCustomDockingControl;
};

// The peer kind of docking controls, registered with the widget set on
// first use: a dock host.
TPeerKind DockingControlPeerKind();

void aqDockingInitialization();
void aqDockingFinalization();
