/*
 * Gives the owning form two states beyond normal, minimized and maximized: rolled up to a client
 * height of zero, and hidden behind a tray icon. A flag records each, and SetWindowState goes
 * through Restore, so one state is left before another is entered. From Loaded on, a message hook
 * on the form brings in moves, which snap to the work area, resizes, which can end a roll-up, and
 * tray notifications, which restore.
 */
#include "packs/skin/TeForm.h"

#include <cstdlib>

#include "base/ClassDecl.h"

const TClassInfo& TTeGravitation::StaticClass()
{
    static const TClassInfo info =
        TClassDecl<TTeGravitation>("TTeGravitation").Ord<&TTeGravitation::Size, &TTeGravitation::SetSize>("Size");
    return info;
}

const TClassInfo& TTeForm::StaticClass()
{
    static const TClassInfo info = TClassDecl<TTeForm>("TTeForm")
        .Obj<&TTeForm::Gravitation>("Gravitation")
        .Ord<&TTeForm::Performance, &TTeForm::SetPerformance>("Performance")
        .Ord<&TTeForm::MinimizeApplication, &TTeForm::SetMinimizeApplication>("MinimizeApplication")
        .Ord<&TTeForm::WindowState, &TTeForm::SetWindowState>("WindowState");
    return info;
}

TTeForm::TTeForm(TComponent* owner) : TComponent(owner), form_(As<TCustomForm>(owner))
{
    // Throwing here lets the other methods use form_ without a null check.
    if (!form_) throw EComponentError("A form skin needs a form as its owner");
}

TTeForm::~TTeForm()
{
    if (inTray_ && WidgetSet() && form_->HandleAllocated()) WidgetSet()->HideTrayIcon(form_->Handle());
    if (attached_) form_->RemoveMessageHook(this);
}

void TTeForm::Loaded()
{
    TComponent::Loaded();
    // A repeated call must not add a second hook, as the destructor removes just one.
    if (attached_) return;
    form_->AddMessageHook(this);
    attached_ = true;
}

TTeWindowState TTeForm::WindowState() const
{
    if (inTray_) return kwsTray;
    if (rolledUp_) return kwsRollup;
    switch (form_->WindowState()) {
    case wsMinimized: return kwsMinimized;
    case wsMaximized: return kwsMaximized;
    default: return kwsNormal;
    }
}

void TTeForm::SetWindowState(TTeWindowState state)
{
    if (state == WindowState()) return;
    // Undoing the old state first keeps states from stacking: from rolled up to maximized, the
    // height comes back before the form is maximized.
    Restore();
    switch (state) {
    case kwsMaximized: form_->SetWindowState(wsMaximized); break;
    case kwsMinimized: form_->SetWindowState(wsMinimized); break;
    case kwsRollup: RollUp(); break;
    case kwsTray: HideInTray(); break;
    case kwsNormal: break;
    }
}

void TTeForm::Restore()
{
    if (inTray_) {
        inTray_ = false;
        if (WidgetSet()) WidgetSet()->HideTrayIcon(form_->Handle());
        form_->Show();
    }
    if (rolledUp_) {
        rolledUp_ = false;
        form_->SetClientHeight(unrolledClientHeight_);
    }
    if (form_->WindowState() != wsNormal) form_->SetWindowState(wsNormal);
}

void TTeForm::RollUp()
{
    // Saved before the collapse, because Restore needs this height to undo it.
    unrolledClientHeight_ = form_->ClientHeight();
    rolledUp_ = true;
    form_->SetClientHeight(0);
}

void TTeForm::HideInTray()
{
    inTray_ = true;
    // Without a tray the window is still hidden; Restore brings it back.
    if (WidgetSet()) WidgetSet()->ShowTrayIcon(form_->Handle(), form_->Caption());
    form_->Hide();
}

void TTeForm::MessageHandled(TWinControl& window, const TMessage& message)
{
    switch (message.Msg) {
    case WM_MOVE: SnapToEdges(); break;
    case WM_TRAYNOTIFY: Restore(); break;
    case WM_SIZE:
        // The user un-rolled the window by resizing it.
        if (rolledUp_ && form_->ClientHeight() > 0) rolledUp_ = false;
        break;
    default: break;
    }
}

void TTeForm::SnapToEdges()
{
    const int reach = gravitation_->Size();
    if (reach <= 0 || !WidgetSet() || form_->WindowState() != wsNormal) return;
    const TScreenArea area = WidgetSet()->WorkArea();
    // With reach 10, an area from 0 to 1920 and a width of 800, position 7 becomes 0 and position
    // 1115 becomes 1120. The near edge wins when both are in reach.
    auto snap = [reach](int position, int size, int start, int extent) {
        if (std::abs(position - start) <= reach) return start;
        if (std::abs(position + size - (start + extent)) <= reach) return start + extent - size;
        return position;
    };
    const int left = snap(form_->Left(), form_->Width(), area.Left, area.Width);
    const int top = snap(form_->Top(), form_->Height(), area.Top, area.Height);
    // A snapped position maps to itself, so a move message caused by this call changes nothing
    // further.
    if (left != form_->Left() || top != form_->Top()) form_->SetBounds(left, top, form_->Width(), form_->Height());
}
