// The helper's boxes, made in code on the class library: the wait box, the
// exception box, the bug report view and a message box with details.
#pragma once

#include <string>
#include <vector>

#include "base/WidgetSet.h"
#include "packs/crashreport/CrashSettings.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

// What the user chose in the exception box.
enum class TBoxChoice { Send, Show, Continue, Restart, Close };

// What the exception box shows besides the settings' texts.
struct TExceptionBoxContent {
    std::string AppName;        // for %appname%
    std::string Summary;        // the exception's class and message, or the signal
    bool CanContinue = false;
    std::string WhyNoContinue;  // said when the program cannot go on
    std::vector<std::string> Notes;  // where the report went, repeats
};

// A form in the desktop's message font whose controls are placed in code;
// it frees itself with the application.
class TScreenPreview;

class TCodeForm : public TForm {
    BP_CLASS(TCodeForm, TForm)
public:
    explicit TCodeForm(TComponent* owner);

    TLabel* AddLabel(const std::string& text, int left, int top);
    // A button as wide as its caption needs, at least the usual width.
    TButton* AddButton(const std::string& caption, TModalResult result, int left, int top);
    TCheckBox* AddCheckBox(const std::string& caption, int left, int top);
    TEdit* AddEdit(int left, int top, int width);
    TMemo* AddMemo(int left, int top, int width, int height);
    TScreenPreview* AddPreview(const TScreenImage* image, int left, int top, int width, int height);
    // Width and height of a text in the form's font.
    int TextWidth(const std::string& text) const;
    int TextHeight(const std::string& text) const;
    int ButtonWidth(const std::string& caption) const;
    int ButtonHeight() const;
    int Spacing() const { return spacing_; }
    // Centres the form on the desktop's work area.
    void Centre();

private:
    int spacing_;
};

// An image of the screen, scaled to the control, so the user sees what a
// screenshot would send.
class TScreenPreview : public TWinControl {
    BP_CLASS(TScreenPreview, TWinControl)
public:
    explicit TScreenPreview(TComponent* owner);
    // The image must outlive the control.
    void SetImage(const TScreenImage* image);
    const TScreenImage* Image() const { return image_; }

protected:
    TPeerKind PeerKind() const override;
    void CreatePeer() override;

private:
    const TScreenImage* image_ = nullptr;
};

// "Please wait a moment...", while the report is gathered.
class TWaitBox : public TCodeForm {
    BP_CLASS(TWaitBox, TCodeForm)
public:
    TWaitBox(TComponent* owner, const TCrashSettings& settings);
};

class TExceptionBox : public TCodeForm {
    BP_CLASS(TExceptionBox, TCodeForm)
public:
    TExceptionBox(TComponent* owner, const TCrashSettings& settings, const TExceptionBoxContent& content);
    // Shows the box until a button is clicked; closing it is continuing
    // where that is possible, else closing the program.
    TBoxChoice Ask();

private:
    std::vector<std::pair<TButton*, TBoxChoice>> buttons_;
    bool canContinue_;
    int focused_;
};

// The report in a read-only view; "copy" puts it on the clipboard.
class TReportView : public TCodeForm {
    BP_CLASS(TReportView, TCodeForm)
public:
    TReportView(TComponent* owner, const TCrashSettings& settings, const std::string& title, const std::string& report);
    TMemo* Text() const { return text_; }

private:
    TMemo* text_;
};

// A message with "&OK", and "&Details" that shows more when there is more.
void ShowMessageWithDetails(const TCrashSettings& settings, const std::string& title, const std::string& message,
                            const std::string& details);

// The exception box's text: the settings' message, what failed, why the
// program cannot go on, the notes. Also what a helper without a screen
// writes instead of showing the box.
std::string ExceptionBoxMessage(const TCrashSettings& settings, const TExceptionBoxContent& content);

// Replaces %appname% in the title bar setting.
std::string BoxTitle(const TCrashSettings& settings, const std::string& appName);
