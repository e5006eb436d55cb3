/*
 * Emulates a small part of the Windows API on top of the active widget set. Window handles map to
 * message targets: a posted message waits in a per-thread queue until DispatchNextMessage passes
 * it to SendMessageA, which calls the target directly. The wakeup hook lets an outside event loop
 * learn that there is something to dispatch. Fonts are plain records behind handles, while system
 * metrics and message boxes ask the widget set and have fallbacks when none is set.
 */
#include "platform/base/Windows.h"

#include <deque>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/base/WidgetSet.h"

namespace {

thread_local std::deque<TMsg> queue;
void (*wakeupHook)() = nullptr;

// Built on first call, so it is usable even during static initialisation elsewhere.
std::unordered_map<HWND, TMessageTarget*>& Windows()
{
    static std::unordered_map<HWND, TMessageTarget*> windows;
    return windows;
}
HWND nextHandle = 0x10000;

bool Matches(const TMsg& msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    // Handle -1 selects only messages posted without a window; 0 accepts any message.
    if (hwnd == HWND(-1) ? msg.hwnd != 0 : (hwnd != 0 && msg.hwnd != hwnd)) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    // Both ends are inclusive, and only 0, 0 means unfiltered: a range of 5 to 0 matches nothing.
    return msg.message >= filterMin && msg.message <= filterMax;
}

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
}

TMessageTarget* FindWindowTarget(HWND hwnd)
{
    auto it = Windows().find(hwnd);
    return it == Windows().end() ? nullptr : it->second;
}

BOOL IsWindow(HWND hwnd) { return FindWindowTarget(hwnd) != nullptr; }

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd != 0 && !IsWindow(hwnd)) return 0;
    queue.push_back({hwnd, message, wParam, lParam});
    // Called after the push, so the hook already finds the message counted.
    if (wakeupHook) wakeupHook();
    return 1;
}

BOOL PeekMessageA(TMsg* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!Matches(*it, hwnd, filterMin, filterMax)) continue;
        if (msg) *msg = *it;
        // Erasing invalidates the iterator; the return right after keeps the loop from using it.
        if (removeFlags & PM_REMOVE) queue.erase(it);
        return 1;
    }
    return 0;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    TMessageTarget* target = FindWindowTarget(hwnd);
    if (!target) return 0;
    TMessage m{message, wParam, lParam};
    target->HandleMessage(m);
    return m.Result;
}

bool DispatchNextMessage()
{
    if (queue.empty()) return false;
    // Copied and removed before the handler runs, since the handler may post or dispatch further
    // messages itself.
    const TMsg msg = queue.front();
    queue.pop_front();
    // A message without a window is consumed unhandled, yet still counts as dispatched.
    if (msg.hwnd != 0) SendMessageA(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    return true;
}

int PendingMessageCount() { return int(queue.size()); }

void SetMessageWakeup(void (*wakeup)()) { wakeupHook = wakeup; }

BOOL SystemParametersInfoA(UINT action, UINT param, void* data, UINT winIni)
{
    if (action != SPI_GETNONCLIENTMETRICS || !data) return 0;
    auto* metrics = static_cast<NONCLIENTMETRICSA*>(data);
    // The caller must fill in cbSize beforehand; any other size is refused and the buffer left
    // untouched.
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
    // The structure was zeroed above, so copying one byte less than the array keeps the
    // terminator; longer names are cut.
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
    // A length equal to the array size means no terminator was found.
    if (length == 0 || length == sizeof(logFont->lfFaceName)) return 0;
    const HFONT font = nextFont++;
    Fonts()[font] = *logFont;
    return font;
}

int GetObjectA(HFONT font, int size, void* buffer)
{
    auto it = Fonts().find(font);
    // A larger buffer is accepted, but only the LOGFONTA part is written and reported.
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
    // Falls back from widget set to standalone box to standard error; the answer is IDOK each
    // time.
    if (TWidgetSet* widgetSet = WidgetSet()) widgetSet->ShowMessageBox(caption, text);
    else if (standaloneMessageBox) standaloneMessageBox(caption, text);
    else std::fprintf(stderr, "%s: %s\n", caption, text);
    return IDOK;
}
