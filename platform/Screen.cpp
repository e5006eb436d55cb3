#include "Screen.h"

#include "WidgetSet.h"
#include "rtl/ClassDecl.h"

TScreen* Screen = nullptr;

const TClassInfo& TScreen::StaticClass()
{
    static const TClassInfo info = TClassDecl<TScreen>("TScreen");
    return info;
}

TScreen::TScreen(TComponent* owner)
    : TComponent(owner), pixelsPerInch_(WidgetSet() ? WidgetSet()->ScreenPixelsPerInch() : 96)
{
}

std::vector<TMonitorInfo> TScreen::Monitors() const
{
    return WidgetSet() ? WidgetSet()->Monitors() : std::vector<TMonitorInfo>{};
}
