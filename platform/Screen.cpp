/*
 * Takes the font density from the widget set, which must exist before the screen object is made,
 * else the default applies.
 */
#include "platform/Screen.h"

#include "base/ClassDecl.h"
#include "base/WidgetSet.h"

TScreen* Screen = nullptr;

const TClassInfo& TScreen::StaticClass()
{
    static const TClassInfo info = TClassDecl<TScreen>("TScreen");
    return info;
}

TScreen::TScreen(TComponent* owner)
    : TComponent(owner), pixelsPerInch_(WidgetSet() ? WidgetSet()->ScreenPixelsPerInch() : kDefaultPixelsPerInch)
{
    SetScreenPixelsPerInch(pixelsPerInch_);
}

// Fonts made after this get the default density again.
TScreen::~TScreen() { SetScreenPixelsPerInch(kDefaultPixelsPerInch); }

std::vector<TMonitorInfo> TScreen::Monitors() const
{
    return WidgetSet() ? WidgetSet()->Monitors() : std::vector<TMonitorInfo>{};
}
