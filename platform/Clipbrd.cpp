#include "platform/Clipbrd.h"

#include "base/WidgetSet.h"

std::string TClipboard::AsText() const { return WidgetSet() ? WidgetSet()->ClipboardText() : std::string(); }

void TClipboard::SetAsText(const std::string& text)
{
    if (WidgetSet()) WidgetSet()->SetClipboardText(text);
}

TClipboard* Clipboard()
{
    static TClipboard clipboard;
    return &clipboard;
}
