// The root of the in-house form classes: when a form has loaded it takes the
// desktop's message font and brings itself to the screen's density. The
// first form to do so fixes the form font name and size for the process.
#pragma once

#include <string>

#include "platform/Forms.h"

class TkCustomForm : public TForm {
    BP_CLASS(TkCustomForm, TForm)
public:
    using TForm::TForm;
    // The platform's Loaded, then the font-and-scaling step.
    void Loaded() override;
};

// The name and size (points) of the first loaded form's font, once a form
// has loaded; empty and 0 before.
const std::string& FormFontName();
int FormFontSize();

void CustomFormInitialization();
void CustomFormFinalization();
