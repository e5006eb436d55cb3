#include "framework/ksForm.h"

#include "base/ClassDecl.h"

const TClassInfo& TkForm::StaticClass()
{
    // Caption is published again so that every caption read from a
    // resource goes through SetCaption.
    static const TClassInfo info =
        TClassDecl<TkForm>("TkForm").Str<&TkForm::GetText, &TkForm::SetCaption>("Caption");
    return info;
}

void TkForm::Loaded()
{
    skin_ = new TTeForm(this);
    skin_->Loaded();
    skin_->Gravitation()->SetSize(10);
    skin_->SetPerformance(ksfpDoubleBuffer);
    skin_->SetMinimizeApplication(false);
    TInterForm::Loaded();
}

void TkForm::ShowOnTop()
{
    // The skin is null until Loaded has run; before that the form is only raised.
    if (skin_) {
        const TTeWindowState state = skin_->WindowState();
        if (state != kwsNormal && state != kwsMaximized) skin_->Restore();
    }
    BringToFront();
}

TaqCustomDockingControl* TkForm::FindDockingControl() const
{
    // The search starts above the form itself, and with nested docking controls the innermost
    // wins.
    for (TWinControl* parent = Parent(); parent; parent = parent->Parent())
        if (auto* docking = As<TaqCustomDockingControl>(parent)) return docking;
    return nullptr;
}

void TkForm::SetCaption(const std::string& value)
{
    SetText(value);
    if (!Parent()) return;
    if (TaqCustomDockingControl* docking = FindDockingControl()) docking->SetCaption(value);
}
