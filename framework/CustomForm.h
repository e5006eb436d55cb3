// The root of the in-house form classes: when a form has loaded it takes the
// desktop's message font and brings itself to the screen, scaled once for
// the density and the font together. The first form to do so fixes the form
// font name and size for the process.
#pragma once

#include <string>

#include "platform/Forms.h"

class TkCustomForm : public TForm {
    BP_CLASS(TkCustomForm, TForm)
public:
    using TForm::TForm;
    // The platform's Loaded, which gives the form the desktop's message font
    // (AdjustFont) before it scales the form; then a form whose resource did
    // not store its design density is scaled to the screen's.
    void Loaded() override;

protected:
    void AdjustFont() override;
};

// The name and size (points) of the first loaded form's font, once a form
// has loaded; empty and 0 before.
const std::string& FormFontName();
int FormFontSize();

void CustomFormInitialization();
void CustomFormFinalization();
