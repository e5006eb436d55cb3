// The screen the forms are shown on.
#pragma once

#include "Classes.h"

class TScreen : public TComponent {
    BP_CLASS(TScreen, TComponent)
public:
    explicit TScreen(TComponent* owner);
    // Logical dots per inch of the desktop, read once when the screen object
    // is made (96 without a widget set).
    int PixelsPerInch() const { return pixelsPerInch_; }

private:
    int pixelsPerInch_;
};

extern TScreen* Screen;
