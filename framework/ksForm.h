// The application form: a translatable form with a skin, a caption that
// follows it into a docking control, and a way to bring it to the front
// that first restores a minimised, rolled-up or hidden skin. Its resource
// TKFORM gives every descendant its starting values.
#pragma once

#include "framework/International.h"
#include "packs/docking/aqDocking.h"
#include "packs/skin/TeForm.h"

class TkForm : public TInterForm {
    BP_CLASS(TkForm, TInterForm)
public:
    using TInterForm::TInterForm;

    // Attaches and sets up the skin, then the translatable form's Loaded.
    void Loaded() override;
    // Restores the skin unless it is normal or maximised, then brings the
    // form to the front.
    virtual void ShowOnTop();
    // The nearest docking control among the form's parents, or null.
    TaqCustomDockingControl* FindDockingControl() const;
    // The form's caption; a docked form passes it to its docking control.
    void SetCaption(const std::string& value);

    TTeForm* Skin() const { return skin_; }

private:
    TTeForm* skin_ = nullptr;
};
