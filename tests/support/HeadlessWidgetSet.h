// A widget set without a display, for tests of the class library's model:
// a screen of any density, text measured as fixed-width glyphs, no peers.
#pragma once

#include <algorithm>

#include "base/WidgetSet.h"
#include "platform/Forms.h"

// Stands in for a real display so that model code can run with fixed, predictable answers. Calls
// that would draw, create peers or wait do nothing or return null, while text is measured by
// arithmetic alone. The public fields are both controls and records: a test sets the font or the
// percentage before the call and reads the counters, messages or clipboard after it.
// THeadlessPlatform installs one such object for the length of a test.
class THeadlessWidgetSet : public TWidgetSet {
public:
    explicit THeadlessWidgetSet(int pixelsPerInch = 96) : pixelsPerInch_(pixelsPerInch) {}

    std::unique_ptr<TPeer> CreatePeer(TControl&, TPeerKind, HWND, TPeer*) override { return nullptr; }
    void MovePeer(TPeer&, TPeer*) override {}
    void SetTabOrder(const std::vector<TPeer*>&) override {}
    int ScreenPixelsPerInch() override { return pixelsPerInch_; }
    TScreenArea WorkArea() override { return {0, 0, 1024, 768}; }
    bool ShowTrayIcon(HWND, const std::string&) override { return false; }
    void HideTrayIcon(HWND) override {}
    TTextExtent MeasureText(const TPeerFont& font, const std::string& text) override
    {
        // Widened before the sign is dropped, because negating the smallest int would overflow.
        const int64_t height = font.Height < 0 ? -int64_t(font.Height) : font.Height;
        size_t widest = 0, lines = 1;
        // Counts one more line than there are newlines, so empty text is one line. With height
        // -13, "ab\nabcd" gives 4 * 13 / 2 = 26 wide and 2 * 15 = 30 high.
        for (size_t start = 0;; ++lines) {
            const size_t end = text.find('\n', start);
            widest = std::max(widest, (end == std::string::npos ? text.size() : end) - start);
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return {ClampSize(int64_t(widest) * height / 2), ClampSize(int64_t(lines) * (height + 2))};
    }
    // The drawn width, in designWidthPercent of it.
    int DesignTextWidth(const TPeerFont& font, const std::string& text) override
    {
        ++designWidthRequests;
        return int(int64_t(MeasureText(font, text).Width) * designWidthPercent / 100);
    }
    TSystemFont SystemMessageFont() override
    {
        ++systemFontRequests;
        return systemFont;
    }
    void RunMessageLoop() override {}
    void QuitMessageLoop() override {}
    void ShowMessageBox(const std::string&, const std::string& text) override { shownMessages.push_back(text); }
    // Posted messages are all there is to handle.
    void ProcessMessages(bool) override
    {
        // Returns once the queue is empty, whatever the argument, so a test cannot hang here.
        while (DispatchNextMessage()) {}
    }
    void SetClipboardText(const std::string& text) override { clipboard = text; }
    std::string ClipboardText() override { return clipboard; }
    std::unique_ptr<TScreenImage> CaptureScreen() override { return nullptr; }
    std::vector<TMonitorInfo> Monitors() override { return {{"headless", 0, 0, 1024, 768, pixelsPerInch_, 24, true}}; }

    std::vector<std::string> shownMessages;
    std::string clipboard;
    TSystemFont systemFont{"DejaVu Sans", -13, false, false};
    int systemFontRequests = 0;
    int designWidthPercent = 100;
    int designWidthRequests = 0;

private:
    int pixelsPerInch_;
};

// Brings up the class library headless for one test: widget set, Screen and
// Application, torn down in reverse.
class THeadlessPlatform {
public:
    explicit THeadlessPlatform(int pixelsPerInch = 96) : widgetSet_(pixelsPerInch)
    {
        // The widget set goes in first, so that it is there while the forms are initialised.
        SetWidgetSet(&widgetSet_);
        FormsInitialization();
    }
    ~THeadlessPlatform()
    {
        // Components go while Application still exists; widgetSet_, a member, outlives this whole
        // body.
        Application->DestroyComponents();
        FormsFinalization();
        SetWidgetSet(nullptr);
    }
    THeadlessWidgetSet& WidgetSet() { return widgetSet_; }

private:
    THeadlessWidgetSet widgetSet_;
};
