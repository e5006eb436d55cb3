// The operating-system interface the class library and the in-house units
// call: window handles, the per-thread message queue, and the desktop's
// metrics. Window messages carry the system's numbering.
#pragma once

#include <cstdint>

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using BOOL = int;
using HWND = uintptr_t;  // 0 is no window

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_USER = 0x0400;

// WM_SIZE's wParam: how the window system shows the window.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;
// A tray icon was clicked; sent to the window that owns the icon.
inline constexpr UINT WM_TRAYNOTIFY = WM_USER + 1;

inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT EN_CHANGE = 0x0300;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

inline constexpr LPARAM MAKELPARAM(int low, int high)
{
    return LPARAM(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}
inline constexpr int LOWORD(LPARAM value) { return int(uint16_t(value)); }
inline constexpr int HIWORD(LPARAM value) { return int(uint16_t(uint32_t(value) >> 16)); }

struct TMsg {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A message as a window's handler sees it.
struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result = 0;
};

// Window handles. The class library registers each native window it creates
// and the handler that receives its messages.
class TMessageTarget {
public:
    virtual void HandleMessage(TMessage& message) = 0;

protected:
    ~TMessageTarget() = default;
};
HWND AllocateWindowHandle(TMessageTarget& target);
void ReleaseWindowHandle(HWND hwnd);
TMessageTarget* FindWindowTarget(HWND hwnd);
BOOL IsWindow(HWND hwnd);

// Appends a message to the calling thread's queue. hwnd 0 posts a thread
// message; any other handle must name a live window, else it fails (FALSE).
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Takes the first queued message that matches: hwnd 0 any message, -1 only
// thread messages, else that window's; a range of 0..0 any message number.
// PM_REMOVE takes it out of the queue. FALSE when none matches. A peek for
// one window looks at that window's messages only, and one for a single
// message number of one window goes straight to its first match; only a
// peek for any window with a range walks the whole queue.
BOOL PeekMessageA(TMsg* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Sends a message straight to a window's handler; 0 for a dead handle.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The message loop's step: removes and dispatches the first message; thread
// messages have no window and are dropped. False when the queue was empty.
bool DispatchNextMessage();
// How many messages the calling thread's queue holds.
int PendingMessageCount();

// Told when a message was posted, so the message loop can wake up.
void SetMessageWakeup(void (*wakeup)());

// Desktop metrics. Only the non-client metrics are known; the fonts in them
// are the desktop's general font.
struct LOGFONTA {
    int32_t lfHeight;
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char lfFaceName[32];
};
static_assert(sizeof(LOGFONTA) == 60);

struct NONCLIENTMETRICSA {
    UINT cbSize;
    int32_t iBorderWidth;
    int32_t iScrollWidth;
    int32_t iScrollHeight;
    int32_t iCaptionWidth;
    int32_t iCaptionHeight;
    LOGFONTA lfCaptionFont;
    int32_t iSmCaptionWidth;
    int32_t iSmCaptionHeight;
    LOGFONTA lfSmCaptionFont;
    int32_t iMenuWidth;
    int32_t iMenuHeight;
    LOGFONTA lfMenuFont;
    LOGFONTA lfStatusFont;
    LOGFONTA lfMessageFont;
};
static_assert(sizeof(NONCLIENTMETRICSA) == 340);

inline constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
// Fills the record whose cbSize is set; FALSE for any other action or size.
BOOL SystemParametersInfoA(UINT action, UINT param, void* data, UINT winIni);

// Font objects: a LOGFONT kept under a handle until deleted.
using HFONT = uintptr_t;
// 0 when the record names no face (empty or unterminated face name).
HFONT CreateFontIndirectA(const LOGFONTA* logFont);
// Copies the font's LOGFONT; the number of bytes copied, 0 for a bad handle.
int GetObjectA(HFONT font, int size, void* buffer);
BOOL DeleteObject(HFONT font);

// A plain modal message box with an OK button. While a widget set is in
// place it shows the box; before and after (at the end of unit
// finalisation, when the memory manager reports leaks) the toolkit's own
// stand-alone box does, which its backend registers once it has come up.
// Without either the text goes to standard error.
inline constexpr UINT MB_OK = 0x0000;
inline constexpr int IDOK = 1;
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
void SetStandaloneMessageBox(void (*box)(const char* caption, const char* text));
