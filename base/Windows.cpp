#include "base/Windows.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "base/WidgetSet.h"

namespace {

std::unordered_map<HWND, TMessageTarget*>& Windows()
{
    static std::unordered_map<HWND, TMessageTarget*> windows;
    return windows;
}
HWND nextHandle = 0x10000;
// The window last looked up: posts and sends come in runs to one window.
HWND lastWindow = 0;
TMessageTarget* lastTarget = nullptr;

}  // namespace

HWND AllocateWindowHandle(TMessageTarget& target)
{
    const HWND hwnd = nextHandle++;
    Windows()[hwnd] = &target;
    return hwnd;
}

void ReleaseWindowHandle(HWND hwnd)
{
    // Handles are never reused, so messages still queued for this window
    // find no handler when dispatched and are dropped then.
    Windows().erase(hwnd);
    if (hwnd == lastWindow) lastWindow = 0;
}

TMessageTarget* FindWindowTarget(HWND hwnd)
{
    if (hwnd != 0 && hwnd == lastWindow) return lastTarget;
    auto it = Windows().find(hwnd);
    if (it == Windows().end()) return nullptr;
    lastWindow = hwnd;
    return lastTarget = it->second;
}

BOOL IsWindow(HWND hwnd) { return FindWindowTarget(hwnd) != nullptr; }

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    TMessageTarget* target = FindWindowTarget(hwnd);
    if (!target) return 0;
    TMessage m{message, wParam, lParam};
    target->HandleMessage(m);
    return m.Result;
}

BOOL SystemParametersInfoA(UINT action, UINT param, void* data, UINT winIni)
{
    if (action != SPI_GETNONCLIENTMETRICS || !data) return 0;
    auto* metrics = static_cast<NONCLIENTMETRICSA*>(data);
    if (metrics->cbSize != sizeof(NONCLIENTMETRICSA)) return 0;
    *metrics = NONCLIENTMETRICSA{};
    metrics->cbSize = sizeof(NONCLIENTMETRICSA);
    metrics->iBorderWidth = 1;
    metrics->iCaptionHeight = 18;
    const TSystemFont font = WidgetSet() ? WidgetSet()->SystemMessageFont() : TSystemFont{};
    LOGFONTA& lf = metrics->lfMessageFont;
    lf.lfHeight = font.Height;
    lf.lfWeight = font.Bold ? 700 : 400;
    lf.lfItalic = font.Italic;
    lf.lfCharSet = 1;  // DEFAULT_CHARSET
    std::strncpy(lf.lfFaceName, font.Name.c_str(), sizeof(lf.lfFaceName) - 1);
    metrics->lfCaptionFont = metrics->lfSmCaptionFont = metrics->lfMenuFont = metrics->lfStatusFont = lf;
    return 1;
}

namespace {
std::unordered_map<HFONT, LOGFONTA>& Fonts()
{
    static std::unordered_map<HFONT, LOGFONTA> fonts;
    return fonts;
}
HFONT nextFont = 0x20000;
}  // namespace

HFONT CreateFontIndirectA(const LOGFONTA* logFont)
{
    if (!logFont) return 0;
    const char* face = logFont->lfFaceName;
    const size_t length = strnlen(face, sizeof(logFont->lfFaceName));
    if (length == 0 || length == sizeof(logFont->lfFaceName)) return 0;
    const HFONT font = nextFont++;
    Fonts()[font] = *logFont;
    return font;
}

int GetObjectA(HFONT font, int size, void* buffer)
{
    auto it = Fonts().find(font);
    if (it == Fonts().end() || !buffer || size < int(sizeof(LOGFONTA))) return 0;
    std::memcpy(buffer, &it->second, sizeof(LOGFONTA));
    return int(sizeof(LOGFONTA));
}

BOOL DeleteObject(HFONT font) { return Fonts().erase(font) ? 1 : 0; }

namespace {
void (*standaloneMessageBox)(const char* caption, const char* text) = nullptr;
}  // namespace

void SetStandaloneMessageBox(void (*box)(const char* caption, const char* text)) { standaloneMessageBox = box; }

int MessageBoxA(HWND, const char* text, const char* caption, UINT)
{
    if (TWidgetSet* widgetSet = WidgetSet()) widgetSet->ShowMessageBox(caption, text);
    else if (standaloneMessageBox) standaloneMessageBox(caption, text);
    else std::fprintf(stderr, "%s: %s\n", caption, text);
    return IDOK;
}
