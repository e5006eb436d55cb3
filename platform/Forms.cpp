#include "platform/Forms.h"

#include <numeric>

#include "base/ClassDecl.h"
#include "base/ResourceFormats.h"
#include "platform/Resources.h"
#include "platform/Units.h"

// Null before FormsInitialization and after FormsFinalization, which is why code here tests it
// before use.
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
    // frame_ already holds kClassicFrame here, so the client area starts at 320 by 240 inside an
    // outer size of 328 by 274.
    SetBounds(0, 0, 320 + frame_.Left + frame_.Right, 240 + frame_.Top + frame_.Bottom);
}

void TCustomForm::AfterConstruction()
{
    TWinControl::AfterConstruction();
    // An exception from here reaches CreateForm, which clears the caller's reference and deletes
    // the form.
    if (!InitInheritedComponent(*this, &TForm::StaticClass()))
        throw EResNotFound("Resource " + UpperCase(ClassName()) + " not found");
}

void TCustomForm::ReadTextHeight(TObject& self, TReader& reader)
{
    static_cast<TCustomForm&>(self).textHeight_ = reader.ReadInteger();
}

void TCustomForm::ReadState(TReader& reader)
{
    // Both metrics are zeroed before reading, so a positive value afterwards can only have come
    // from this resource.
    textHeight_ = 0;
    const int previousPixelsPerInch = pixelsPerInch_;
    pixelsPerInch_ = 0;
    TWinControl::ReadState(reader);
    // Only a resource that stores both its density and its text height says
    // which density its geometry was designed at.
    if (pixelsPerInch_ > 0 && textHeight_ > 0) designMetricsStored_ = true;
    // A resource without a density leaves the earlier one in force, which keeps pixelsPerInch_
    // usable as a divisor.
    if (pixelsPerInch_ <= 0) pixelsPerInch_ = previousPixelsPerInch;
}

namespace {

// The letters whose average width stands for a font's character width, as
// dialog units measure it.
constexpr const char* kAverageWidthSample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A scaling ratio; a larger one replaces it when it is larger.
struct TScaleRatio {
    int64_t Multiplier, Divisor;
    void TakeLarger(int64_t multiplier, int64_t divisor)
    {
        // Compares the fractions by cross-multiplying, without rounding: with 120/96 held, 17/13
        // wins because 17 * 96 = 1632 exceeds 120 * 13 = 1560. A ratio with a zero or negative
        // part is ignored, so a missing text height or a failed measurement has no effect.
        if (multiplier > 0 && divisor > 0 && multiplier * Divisor > Multiplier * divisor) {
            Multiplier = multiplier;
            Divisor = divisor;
        }
    }
};

}  // namespace

void TCustomForm::Loaded()
{
    TWinControl::Loaded();
    const int screen = Screen ? Screen->PixelsPerInch() : 96;
    const bool scaleToScreen = designMetricsStored_ && scaled_;
    // Brings the font to the screen's density first: a height of -11 designed at 96 becomes -14 at
    // 120.
    if (scaleToScreen && pixelsPerInch_ != screen) Font()->SetHeight(MulDiv(Font()->Height(), screen, pixelsPerInch_));
    // Taken after the density step and before AdjustFont, so that the width comparison in
    // ScaleToFont sees only the change of font.
    const TPeerFont designFont = PeerFont(*Font());
    AdjustFont();
    if (scaleToScreen) ScaleToFont(designFont, screen);
    // Comes last because ScaleToFont still divides by the design density.
    if (designMetricsStored_) pixelsPerInch_ = screen;
}

void TCustomForm::ScaleToFont(const TPeerFont& designFont, int screenPixelsPerInch)
{
    // The reader stores only positive design metrics and measurements are
    // checked; every product of two numbers here fits 64 bits.
    if (screenPixelsPerInch <= 0) return;
    TScaleRatio ratio{screenPixelsPerInch, pixelsPerInch_};
    if (WidgetSet()) {
        const TPeerFont finalFont = PeerFont(*Font());
        const TTextExtent final = WidgetSet()->MeasureText(finalFont, kAverageWidthSample);
        ratio.TakeLarger(final.Height, textHeight_);
        // The design font is not drawn: its face's proportions are what
        // count. Kept, it measures as the final font does.
        const bool sameFont = designFont.Name == finalFont.Name && designFont.Height == finalFont.Height &&
                              designFont.Style == finalFont.Style;
        const int designWidth =
            sameFont ? final.Width : WidgetSet()->DesignTextWidth(designFont, kAverageWidthSample);
        ratio.TakeLarger(int64_t(screenPixelsPerInch) * final.Width, int64_t(pixelsPerInch_) * designWidth);
    }
    const int64_t common = std::gcd(ratio.Multiplier, ratio.Divisor);
    int64_t multiplier = ratio.Multiplier / common, divisor = ratio.Divisor / common;
    while (multiplier > INT32_MAX || divisor > INT32_MAX) {
        multiplier = (multiplier + 1) / 2;
        divisor = (divisor + 1) / 2;
    }
    if (multiplier == divisor) return;
    const int fontHeight = Font()->Height();
    ScaleBy(int(multiplier), int(divisor));
    Font()->SetHeight(fontHeight);
}

void TCustomForm::SetParent(TWinControl* parent)
{
    TWinControl::SetParent(parent);
    UpdateFrame();
}

void TCustomForm::UpdateFrame()
{
    if (!Peer()) return;
    const TFrameExtents frame = Peer()->FrameExtents();
    if (frame == frame_) return;
    // The client size has to be read before frame_ changes, because it is computed from frame_. A
    // form 328 wide with side borders of 4 has a client width of 320; when borders of 1 are
    // reported, it becomes 322 wide.
    const int clientWidth = ClientWidth(), clientHeight = ClientHeight();
    frame_ = frame;
    // MoveTo leaves the anchor base alone, since a change of frame is not an explicit placement.
    MoveTo(Left(), Top(), int64_t(clientWidth) + frame_.Left + frame_.Right,
           int64_t(clientHeight) + frame_.Top + frame_.Bottom);
}

void TCustomForm::ScaleOwnSize(int multiplier, int divisor)
{
    // The frame does not scale: at 5/4 a client area of 320 by 240 becomes 400 by 300, and with
    // the classic frame the outer size is 408 by 334.
    const int width = ClampCoordinate(ScaleValue(ClientWidth(), multiplier, divisor));
    const int height = ClampCoordinate(ScaleValue(ClientHeight(), multiplier, divisor));
    SetClientWidth(width);
    SetClientHeight(height);
}

void TCustomForm::UpdatePeerBounds()
{
    // The peer gets the outer position but the client size, the same measure in which WM_SIZE
    // reports back.
    if (peer_) peer_->SetBounds(Left(), Top(), ClientWidth(), ClientHeight());
}

void TCustomForm::SetVisible(bool visible)
{
    TWinControl::SetVisible(visible);
    if (visible) {
        // Showing makes the window if there is none yet; hiding never makes one.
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
    // The modal case is tested first, so closing a main form that is shown modally cancels it and
    // does not end the application. Setting the result is enough: the loop in ShowModal sees it
    // and hides the form.
    if (modal_) modalResult_ = mrCancel;
    else if (Application && Application->MainForm() == this) Application->Terminate();
    else Hide();
}

TModalResult TCustomForm::ShowModal()
{
    // Cleared first, or the answer of an earlier showing would end the loop at once.
    modalResult_ = mrNone;
    modal_ = true;
    HandleNeeded();
    if (Peer()) Peer()->SetModal(true);
    Show();
    // Without a display no answer can come.
    while (modalResult_ == mrNone && WidgetSet() && !WidgetSet()->DisplayLost() && Application)
        Application->HandleMessage();
    Hide();
    if (Peer()) Peer()->SetModal(false);
    modal_ = false;
    // Still mrNone when the loop ended without an answer.
    return modalResult_;
}

TCustomForm* GetParentForm(TControl* control)
{
    while (control && control->Parent()) control = control->Parent();
    // The climb ends at the outermost control, so a form placed inside another yields the outer
    // one. The result is null when that control is not a form.
    return As<TCustomForm>(control);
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
        // A minimized window keeps its stored bounds, so its normal size is not lost.
        if (message.WParam == SIZE_MINIMIZED) break;
        // The frame is refreshed first because the outer size below is the reported client size
        // plus that frame.
        UpdateFrame();
        MoveTo(Left(), Top(), int64_t(LOWORD(message.LParam)) + frame_.Left + frame_.Right,
               int64_t(HIWORD(message.LParam)) + frame_.Top + frame_.Bottom);
        break;
    case WM_MOVE:
        UpdateFrame();
        // The halves are signed: 0xFFF6 means -10, a position left of or above the origin, and
        // would read as 65526 without the cast.
        MoveTo(int16_t(LOWORD(message.LParam)), int16_t(HIWORD(message.LParam)), Width(), Height());
        break;
    default:
        TWinControl::WndProc(message);
    }
}

// --- TForm ---------------------------------------------------------------------

const TClassInfo& TForm::StaticClass()
{
    // ReadState relies on PixelsPerInch being published here; TextHeight is handled by the base
    // class and is only read.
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
    // Showing the form can already call Terminate, so the flag is tested again before the loop
    // starts.
    if (WidgetSet() && !terminated_) WidgetSet()->RunMessageLoop();
}

void TApplication::Terminate()
{
    if (terminated_) return;
    // Set even when no loop is running yet, so a later Run returns at once.
    terminated_ = true;
    if (WidgetSet()) WidgetSet()->QuitMessageLoop();
}

void TApplication::ProcessMessages()
{
    if (WidgetSet()) WidgetSet()->ProcessMessages(false);
}

void TApplication::HandleMessage()
{
    if (WidgetSet()) WidgetSet()->ProcessMessages(true);
}

std::string TApplication::ExeName() const { return ProgramPath(); }

void TApplication::Initialize()
{
    const std::optional<TResource> group = FindResource("MAINICON", kGroupIconType);
    if (!group || !WidgetSet()) return;
    std::vector<std::string_view> images;
    // Group entries refer to their images by number; an entry whose image is absent is skipped.
    // The views point into the resource data without copying it.
    for (const TIconGroupEntry& entry : WindowIconImages(ParseIconGroup(group->Data, group->Size)))
        if (const std::optional<TResource> image = FindResource(std::to_string(entry.Id), kIconType))
            images.emplace_back(reinterpret_cast<const char*>(image->Data), image->Size);
    WidgetSet()->SetApplicationIcon(images);
}

void TApplication::HandleException(const std::exception& e)
{
    std::string title = ExeName();
    // Keeps the part after the last slash. Without a slash, find_last_of gives npos, adding 1
    // wraps to 0, and the whole name stays.
    title = title.substr(title.find_last_of('/') + 1);
    if (WidgetSet()) WidgetSet()->ShowMessageBox(title, e.what());
}

void HandleLoopException(const std::exception& e)
{
    // A handler that returns true has dealt with the exception, and no box is shown.
    if (const TExceptionHandler handler = ExceptionHandler(); handler && handler(TExceptionSite::MessageLoop)) return;
    if (Application) Application->HandleException(e);
}

void TApplication::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // Prevents a dangling pointer once the main form is destroyed; the next form created through
    // CreateForm then becomes the main form.
    if (operation == TOperation::opRemove && component == mainForm_) mainForm_ = nullptr;
}

namespace {
// After the program body: the application destroys the forms it owns before
// any unit is finalised.
void DoneApplication()
{
    if (Application) Application->DestroyComponents();
}


// An exception that ends the program, while forms can still be shown: the
// application's exception box tells the user before the program ends.
void ShowEndingException(const std::exception& e)
{
    if (Application) Application->HandleException(e);
}
}  // namespace

void FormsInitialization()
{
    Application = new TApplication(nullptr);
    Screen = new TScreen(nullptr);
    AddExitProc(DoneApplication);
    ExceptProc = ShowEndingException;
}

void FormsFinalization()
{
    // Cleared only if it is still the function installed here, so another one set since then
    // survives.
    if (ExceptProc == ShowEndingException) ExceptProc = nullptr;
    FreeAndNil(Screen);
    FreeAndNil(Application);
}
