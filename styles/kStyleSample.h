// A window that shows a style: it hears style notices while it has a window
// and takes the changed style's effective font and colours, as a label.
#pragma once

#include "platform/Controls.h"

class TkStyle;

class TkStyleSample : public TWinControl {
    BP_CLASS(TkStyleSample, TWinControl)
public:
    using TWinControl::TWinControl;
    ~TkStyleSample() override;

    // Takes the style's effective font name, size and style, and its
    // colours: fore colour for the text, back colour for the window.
    void ShowStyle(const TkStyle& style);

protected:
    TPeerKind PeerKind() const override { return TPeerKind::Label; }
    // Registered for notices exactly while the window exists, so a
    // broadcast never makes a window for a sample that has none.
    void CreatePeer() override;
    void DestroyPeer() override;
    void WndProc(TMessage& message) override;
};
