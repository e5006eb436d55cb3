// The seam between the toolkit-neutral class library and the toolkit that
// draws it. Controls keep their state themselves and push it to a peer, a
// native widget the widget set makes for them; peers report back through
// window messages. Nothing here names the toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/GraphType.h"
#include "base/Windows.h"

class TControl;

enum class TPeerWindowState { Normal, Minimized, Maximized, Hidden };

struct TScreenArea {
    int Left, Top, Width, Height;
};

// The window system's frame around a top-level window's client area: border
// and caption, in pixels on each side. All zero where there is none (no
// window manager, or a window docked inside another).
struct TFrameExtents {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TFrameExtents&) const = default;
};

// The native widgets a widget set makes.
enum class TWidgetClass : uint8_t {
    Form,
    Label,
    Button,
    CheckBox,
    Edit,
    // Multi-line text, scrolled.
    Memo,
    Panel,
    StatusBar,
    ListBox,
    ComboBox,
    TreeView,
    // A frame that holds one docked window and shows its caption; the user
    // may move it or float it.
    DockHost,
    // A picture, scaled to the control's size: an image of the screen.
    Picture,
};

// What a control asks the widget set for. The class library's own kinds
// are named here, each made as the native widget of the same name; a pack
// registers the kinds its controls need (RegisterPeerKind), so this seam
// names no pack.
enum class TPeerKind : uint16_t { Form, Label, Button, CheckBox, Edit, Memo, Panel, StatusBar, ListBox, ComboBox, TreeView };

// A kind of its own, made as `widget`. Registering a name again gives the
// kind it got the first time (the native widget must be the same).
TPeerKind RegisterPeerKind(std::string_view name, TWidgetClass widget);
TWidgetClass WidgetClassOf(TPeerKind kind);
const std::string& PeerKindName(TPeerKind kind);

// The desktop's general font.
struct TSystemFont {
    std::string Name = "Sans Serif";
    int Height = -11;
    bool Bold = false;
    bool Italic = false;
};

class TScreenImage;

class TPeer {
public:
    virtual ~TPeer() = default;
    // Forms: position of the frame, size of the client area. Controls:
    // position and size within the parent's client area.
    virtual void SetBounds(int left, int top, int width, int height) = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void SetHint(const std::string& hint) = 0;
    virtual void SetFont(const TPeerFont& font) = 0;
    virtual void SetColor(TColor color, bool transparent) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void BringToFront() = 0;
    // What the user typed, for edits.
    virtual std::string Text() const = 0;
    // Lists, combo boxes and tree views: the item texts, each with its depth
    // (0 for top-level items; only tree views nest).
    virtual void SetItems(const std::vector<std::pair<int, std::string>>& items) {}
    // Top-level windows: normal, minimised, maximised or hidden.
    virtual void SetWindowState(TPeerWindowState state) {}
    // Top-level windows: while modal, the program's other windows take no input.
    virtual void SetModal(bool modal) {}
    // Edits and memos.
    virtual void SetReadOnly(bool readOnly) {}
    // Memos: long lines broken at the edge, or scrolled sideways.
    virtual void SetWordWrap(bool wrap) {}
    // Check boxes: the state shown, and what the user made of it.
    virtual void SetChecked(bool checked) {}
    virtual bool Checked() const { return false; }
    // Takes the keyboard focus within its window.
    virtual void SetFocus() {}
    // Pictures: the image shown; null shows none. The image must outlive
    // the peer, or the next call.
    virtual void SetPicture(const TScreenImage* image) {}
    // Top-level windows: the frame the window system put around the window,
    // as far as it is known yet.
    virtual TFrameExtents FrameExtents() const { return {}; }
};

// What a screen shows, kept until it is saved.
class TScreenImage {
public:
    virtual ~TScreenImage() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Writes a PNG file at 8 (a palette of the image's colours), 24 or 32
    // bits per pixel. False when it cannot be written.
    virtual bool SavePng(const std::string& path, int bitsPerPixel) const = 0;
};

// One screen of the desktop.
struct TMonitorInfo {
    std::string Name;
    int Left, Top, Width, Height;
    int PixelsPerInch;
    int BitsPerPixel;
    bool Primary;
};

struct TTextExtent {
    int Width;
    int Height;
};

class TWidgetSet {
public:
    virtual ~TWidgetSet() = default;
    // `hwnd` is the handle messages from the peer go to; `parent` is null
    // for top-level windows.
    virtual std::unique_ptr<TPeer> CreatePeer(TControl& control, TPeerKind kind, HWND hwnd, TPeer* parent) = 0;
    // Moves an existing peer, with everything inside it, into another
    // parent's (null: it becomes a top-level window of its own). The native
    // window stays the same one.
    virtual void MovePeer(TPeer& peer, TPeer* parent) = 0;
    // Tab order among a window's children, first to last.
    virtual void SetTabOrder(const std::vector<TPeer*>& order) = 0;
    virtual int ScreenPixelsPerInch() = 0;
    // The part of the screen windows may use.
    virtual TScreenArea WorkArea() = 0;
    // An icon in the desktop's tray standing for a hidden window; a click on
    // it sends WM_TRAYNOTIFY to `owner`. False when the desktop has no tray.
    virtual bool ShowTrayIcon(HWND owner, const std::string& tip) = 0;
    virtual void HideTrayIcon(HWND owner) = 0;
    // The extent of the text in the font; line breaks start new lines.
    virtual TTextExtent MeasureText(const TPeerFont& font, const std::string& text) = 0;
    // The width of one line of text from its face's own advance widths at
    // the font's size, unshaped: for a font that is measured but never
    // drawn, whose face then needs no preparing for drawing.
    virtual int DesignTextWidth(const TPeerFont& font, const std::string& text) { return MeasureText(font, text).Width; }
    virtual TSystemFont SystemMessageFont() = 0;
    // Whether the connection to the window system broke (the display went
    // away): nothing can be shown or handled any more, and the toolkit ends
    // the process from its event loop. No event loop runs from then on.
    virtual bool DisplayLost() { return false; }
    // Runs the event loop until QuitMessageLoop.
    virtual void RunMessageLoop() = 0;
    virtual void QuitMessageLoop() = 0;
    // A plain, modal message box.
    virtual void ShowMessageBox(const std::string& title, const std::string& text) = 0;
    // Handles what the window system has for the program; with `wait`, first
    // waits until there is something.
    virtual void ProcessMessages(bool wait) = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    virtual std::string ClipboardText() = 0;
    // The whole desktop as it is now; null when it cannot be read.
    virtual std::unique_ptr<TScreenImage> CaptureScreen() = 0;
    virtual std::vector<TMonitorInfo> Monitors() = 0;
    // The icon the title bar and the window list show for every window of
    // the program: one icon drawn at several sizes, each image a PNG.
    virtual void SetApplicationIcon(const std::vector<std::string_view>& images) {}
};

// The widget set in use; null in programs and tests that show nothing.
TWidgetSet* WidgetSet();
void SetWidgetSet(TWidgetSet* widgetSet);
