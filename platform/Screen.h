// The screen the forms are shown on.
#pragma once

#include <vector>

#include "base/WidgetSet.h"
#include "platform/Classes.h"

class TScreen : public TComponent {
    BP_CLASS(TScreen, TComponent)
public:
    // Reads the desktop's density and makes it the screen density fonts
    // refer to (ScreenPixelsPerInch) while the screen object lives.
    explicit TScreen(TComponent* owner);
    ~TScreen() override;
    // Logical dots per inch of the desktop, read once when the screen object
    // is made (96 without a widget set).
    int PixelsPerInch() const { return pixelsPerInch_; }
    // The desktop's screens as they are now; none without a widget set.
    std::vector<TMonitorInfo> Monitors() const;

private:
    int pixelsPerInch_;
};

extern TScreen* Screen;
