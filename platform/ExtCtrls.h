// Panels: containers with a caption.
#pragma once

#include "platform/Controls.h"

class TCustomPanel : public TWinControl {
    BP_CLASS(TCustomPanel, TWinControl)
public:
    explicit TCustomPanel(TComponent* owner);

protected:
    TPeerKind PeerKind() const override { return TPeerKind::Panel; }
};

class TPanel : public TCustomPanel {
    BP_CLASS(TPanel, TCustomPanel)
public:
    using TCustomPanel::TCustomPanel;
};

// TPanel is registered only between these two calls, so a resource that names it has to be read in
// that span.
void ExtCtrlsInitialization();
void ExtCtrlsFinalization();
