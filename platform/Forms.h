// Forms and the application object.
#pragma once

#include <exception>
#include <string>

#include "platform/Controls.h"
#include "platform/Screen.h"

BP_ENUM(TWindowState, wsNormal, wsMinimized, wsMaximized)

class TCustomForm : public TWinControl {
    BP_CLASS(TCustomForm, TWinControl)
public:
    // Frame around the client area, in pixels: the window border on every
    // side and the caption bar on top.
    static constexpr int kBorderWidth = 4;
    static constexpr int kCaptionHeight = 26;

    explicit TCustomForm(TComponent* owner);
    // The components the form owns go while it is still a whole form: a
    // skin or hook may still call on it.
    ~TCustomForm() override
    {
        Destroying();
        DestroyComponents();
    }
    // Reads the form's resources (see InitInheritedComponent): a form class
    // without any raises EResNotFound.
    void AfterConstruction() override;

    std::string Caption() const { return GetText(); }
    void SetCaption(const std::string& caption) { SetText(caption); }
    int ClientWidth() const override { return Width() - 2 * kBorderWidth; }
    int ClientHeight() const override { return Height() - kCaptionHeight - 2 * kBorderWidth; }
    void SetClientWidth(int value) { SetWidth(ClampSize(int64_t(value) + 2 * kBorderWidth)); }
    void SetClientHeight(int value) { SetHeight(ClampSize(int64_t(value) + kCaptionHeight + 2 * kBorderWidth)); }
    // The density the form's geometry is given in.
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int value) { pixelsPerInch_ = value; }
    int TextHeight() const { return textHeight_; }
    bool Scaled() const { return scaled_; }
    void SetScaled(bool value) { scaled_ = value; }
    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool value) { autoScroll_ = value; }
    bool OldCreateOrder() const { return oldCreateOrder_; }
    void SetOldCreateOrder(bool value) { oldCreateOrder_ = value; }

    // How the window system shows the form; it follows what the user does
    // to the window.
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState state);

    void Show();
    void Hide() { SetVisible(false); }
    void SetVisible(bool visible) override;
    void BringToFront();
    // Closing the main form ends the application; any other form hides.
    void Close();

    void ReadState(TReader& reader) override;
    // The platform's form scaling: a form whose resource stored its design
    // density and text height, read at another density, is scaled to the
    // screen when Scaled; its PixelsPerInch becomes the screen's.
    void Loaded() override;

protected:
    TPeerKind PeerKind() const override { return TPeerKind::Form; }
    void WndProc(TMessage& message) override;
    void ScaleOwnSize(int multiplier, int divisor) override;
    void UpdatePeerBounds() override;

private:
    static void ReadTextHeight(TObject& self, TReader& reader);

    int pixelsPerInch_ = 96;
    int textHeight_ = 0;
    bool designMetricsStored_ = false;
    bool scaled_ = true;
    bool autoScroll_ = true;
    bool oldCreateOrder_ = false;
    TWindowState windowState_ = wsNormal;
};

// The plain form of the class library, with its properties published.
class TForm : public TCustomForm {
    BP_CLASS(TForm, TCustomForm)
public:
    using TCustomForm::TCustomForm;
};

class TApplication : public TComponent {
    BP_CLASS(TApplication, TComponent)
public:
    explicit TApplication(TComponent* owner);

    void Initialize() {}
    // Creates a form owned by the application; `reference` names it while its
    // resources are read. The first form created becomes the main form.
    template <class T>
    void CreateForm(T*& reference)
    {
        T* form = new T(this);
        reference = form;
        try {
            form->AfterConstruction();
        } catch (...) {
            reference = nullptr;
            delete form;
            throw;
        }
        if (!mainForm_) mainForm_ = form;
    }
    TCustomForm* MainForm() const { return mainForm_; }
    // Shows the main form and runs the message loop until Terminate.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Full path of the running program.
    std::string ExeName() const;
    // The exception box: the message, in a plain message box.
    void HandleException(const std::exception& e);
    void Notification(TComponent* component, TOperation operation) override;

private:
    TCustomForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

extern TApplication* Application;

// Runs code called from the toolkit: an exception goes to the application's
// exception box instead of through the toolkit's event loop.
template <class F>
void CallGuarded(F&& f) noexcept
{
    try {
        f();
    } catch (const std::exception& e) {
        if (Application) Application->HandleException(e);
    } catch (...) {
        if (Application) Application->HandleException(Exception("Unknown exception"));
    }
}

// Creates Application and Screen; finalisation destroys them.
void FormsInitialization();
void FormsFinalization();
