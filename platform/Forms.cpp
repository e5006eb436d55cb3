#include "platform/Forms.h"

#include "platform/Units.h"
#include "platform/rtl/ClassDecl.h"

TApplication* Application = nullptr;

// --- TCustomForm ---------------------------------------------------------------

const TClassInfo& TCustomForm::StaticClass()
{
    static const TClassInfo info =
        TClassDecl<TCustomForm>("TCustomForm").Defined("TextHeight", &TCustomForm::ReadTextHeight);
    return info;
}

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner)
{
    // A form has no parent to take its font from.
    SetParentFont(false);
    SetVisible(false);
    SetBounds(0, 0, 320 + 2 * kBorderWidth, 240 + kCaptionHeight + 2 * kBorderWidth);
}

void TCustomForm::AfterConstruction()
{
    TWinControl::AfterConstruction();
    if (!InitInheritedComponent(*this, &TForm::StaticClass()))
        throw EResNotFound("Resource " + UpperCase(ClassName()) + " not found");
}

void TCustomForm::ReadTextHeight(TObject& self, TReader& reader)
{
    static_cast<TCustomForm&>(self).textHeight_ = reader.ReadInteger();
}

void TCustomForm::ReadState(TReader& reader)
{
    textHeight_ = 0;
    const int previousPixelsPerInch = pixelsPerInch_;
    pixelsPerInch_ = 0;
    TWinControl::ReadState(reader);
    // Only a resource that stores both its density and its text height says
    // which density its geometry was designed at.
    if (pixelsPerInch_ > 0 && textHeight_ > 0) designMetricsStored_ = true;
    if (pixelsPerInch_ <= 0) pixelsPerInch_ = previousPixelsPerInch;
}

void TCustomForm::Loaded()
{
    TWinControl::Loaded();
    if (!designMetricsStored_) return;
    const int screen = Screen ? Screen->PixelsPerInch() : 96;
    if (scaled_ && pixelsPerInch_ != screen) ScaleBy(screen, pixelsPerInch_);
    pixelsPerInch_ = screen;
}

void TCustomForm::ScaleOwnSize(int multiplier, int divisor)
{
    const int width = ClampCoordinate(ScaleValue(ClientWidth(), multiplier, divisor));
    const int height = ClampCoordinate(ScaleValue(ClientHeight(), multiplier, divisor));
    SetClientWidth(width);
    SetClientHeight(height);
}

void TCustomForm::UpdatePeerBounds()
{
    if (peer_) peer_->SetBounds(Left(), Top(), ClientWidth(), ClientHeight());
}

void TCustomForm::SetVisible(bool visible)
{
    TWinControl::SetVisible(visible);
    if (visible) {
        HandleNeeded();
        if (Peer()) Peer()->BringToFront();
    }
}

void TCustomForm::SetWindowState(TWindowState state)
{
    windowState_ = state;
    if (Peer())
        Peer()->SetWindowState(state == wsMinimized   ? TPeerWindowState::Minimized
                               : state == wsMaximized ? TPeerWindowState::Maximized
                                                      : TPeerWindowState::Normal);
}

void TCustomForm::Show()
{
    SetVisible(true);
}

void TCustomForm::BringToFront()
{
    if (Peer()) Peer()->BringToFront();
}

void TCustomForm::Close()
{
    if (Application && Application->MainForm() == this) Application->Terminate();
    else Hide();
}

void TCustomForm::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_CLOSE:
        Close();
        break;
    case WM_SIZE:
        // The window system resized the client area or changed its state.
        windowState_ = message.WParam == SIZE_MINIMIZED   ? wsMinimized
                       : message.WParam == SIZE_MAXIMIZED ? wsMaximized
                                                          : wsNormal;
        if (message.WParam == SIZE_MINIMIZED) break;
        MoveTo(Left(), Top(), LOWORD(message.LParam) + 2 * kBorderWidth,
               HIWORD(message.LParam) + kCaptionHeight + 2 * kBorderWidth);
        break;
    case WM_MOVE:
        MoveTo(int16_t(LOWORD(message.LParam)), int16_t(HIWORD(message.LParam)), Width(), Height());
        break;
    default:
        TWinControl::WndProc(message);
    }
}

// --- TForm ---------------------------------------------------------------------

const TClassInfo& TForm::StaticClass()
{
    static const TClassInfo info = TClassDecl<TForm>("TForm")
        .Str<&TForm::GetText, &TForm::SetCaption>("Caption")
        .Ord<&TForm::ClientWidth, &TForm::SetClientWidth>("ClientWidth", CoordinateTypeInfo())
        .Ord<&TForm::ClientHeight, &TForm::SetClientHeight>("ClientHeight", CoordinateTypeInfo())
        .Ord<&TForm::PixelsPerInch, &TForm::SetPixelsPerInch>("PixelsPerInch")
        .Ord<&TForm::Scaled, &TForm::SetScaled>("Scaled")
        .Ord<&TForm::AutoScroll, &TForm::SetAutoScroll>("AutoScroll")
        .Ord<&TForm::OldCreateOrder, &TForm::SetOldCreateOrder>("OldCreateOrder")
        .Ord<&TForm::WindowState, &TForm::SetWindowState>("WindowState");
    return info;
}

// --- TApplication --------------------------------------------------------------

const TClassInfo& TApplication::StaticClass()
{
    static const TClassInfo info = TClassDecl<TApplication>("TApplication");
    return info;
}

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

void TApplication::Run()
{
    if (!mainForm_ || terminated_) return;
    mainForm_->Show();
    if (WidgetSet() && !terminated_) WidgetSet()->RunMessageLoop();
}

void TApplication::Terminate()
{
    if (terminated_) return;
    terminated_ = true;
    if (WidgetSet()) WidgetSet()->QuitMessageLoop();
}

std::string TApplication::ExeName() const { return ProgramPath(); }

void TApplication::HandleException(const std::exception& e)
{
    std::string title = ExeName();
    title = title.substr(title.find_last_of('/') + 1);
    if (WidgetSet()) WidgetSet()->ShowMessageBox(title, e.what());
}

void TApplication::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == mainForm_) mainForm_ = nullptr;
}

namespace {
// After the program body: the application destroys the forms it owns before
// any unit is finalised.
void DoneApplication()
{
    if (Application) Application->DestroyComponents();
}
}  // namespace

void FormsInitialization()
{
    Application = new TApplication(nullptr);
    Screen = new TScreen(nullptr);
    AddExitProc(DoneApplication);
}

void FormsFinalization()
{
    FreeAndNil(Screen);
    FreeAndNil(Application);
}
