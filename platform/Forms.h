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
    // The frame a form's outer size counts until the window system reports
    // the real one: the classic border of 4 pixels and a caption bar of 26,
    // as form resources assume.
    static constexpr TFrameExtents kClassicFrame{4, 30, 4, 4};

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
    // Width and Height are the outer size, frame included; the client area
    // is what lies inside the frame.
    int ClientWidth() const override { return ClampCoordinate(int64_t(Width()) - frame_.Left - frame_.Right); }
    int ClientHeight() const override { return ClampCoordinate(int64_t(Height()) - frame_.Top - frame_.Bottom); }
    void SetClientWidth(int value) { SetWidth(ClampSize(int64_t(value) + frame_.Left + frame_.Right)); }
    void SetClientHeight(int value) { SetHeight(ClampSize(int64_t(value) + frame_.Top + frame_.Bottom)); }
    // The window system's frame around the form, once its window is shown;
    // kClassicFrame before.
    const TFrameExtents& Frame() const { return frame_; }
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

    void SetParent(TWinControl* parent) override;

    void ReadState(TReader& reader) override;
    // The platform's form scaling. A resource that stores its design density
    // (PixelsPerInch) and the text height of its font then (TextHeight) was
    // laid out for that font at that density. When Scaled, the form's font
    // is brought to the screen's density, AdjustFont gives a descendant the
    // chance to choose another font, and then the form is scaled once, by
    // the largest of: the density ratio (screen / design); the text height
    // of the form's font here over TextHeight; the density ratio times the
    // average character width of the form's font over that of the design's
    // font at this density. Texts grown by the density, by a taller or by a
    // wider font so keep the room the design gave them, and a form is never
    // made smaller than the density alone makes it. The form's own font
    // stays as chosen; fonts of its controls that have their own scale with
    // the form. PixelsPerInch becomes the screen's.
    void Loaded() override;

protected:
    TPeerKind PeerKind() const override { return TPeerKind::Form; }
    // Called by Loaded before the form is scaled: a descendant that shows the
    // form in another font than its resource's sets it here.
    virtual void AdjustFont() {}
    void WndProc(TMessage& message) override;
    void ScaleOwnSize(int multiplier, int divisor) override;
    void UpdatePeerBounds() override;

private:
    static void ReadTextHeight(TObject& self, TReader& reader);
    void ScaleToFont(const TPeerFont& designFont, int screenPixelsPerInch);
    // Takes the frame the window system reports; the client area keeps its
    // size.
    void UpdateFrame();

    TFrameExtents frame_ = kClassicFrame;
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

    // Gives every window of the program the program's main icon, the icon
    // group MAINICON among its resources, when it carries one.
    void Initialize();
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
