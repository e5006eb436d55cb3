#include "framework/CustomForm.h"

#include "base/ClassDecl.h"
#include "base/Windows.h"

namespace {

struct {
    bool useSystemFont = true;
    bool metricsFetched = false;
    LOGFONTA messageFont{};
    std::string formFontName;
    int formFontSize = 0;
} state;

// The font step, run while the platform loads the form, before it scales
// the form to the screen (see TCustomForm::Loaded), so that the form is
// scaled once, to the font it shows. Failing to make or assign the desktop's
// font must not stop the form from opening: the process then keeps the fonts
// of the form resources, and no longer scales forms here.
void ApplySystemFont(TkCustomForm& form)
{
    if (!state.useSystemFont) return;
    if (!state.metricsFetched) {
        NONCLIENTMETRICSA metrics;
        metrics.cbSize = sizeof(metrics);
        SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 0, &metrics, 0);
        state.messageFont = metrics.lfMessageFont;
        state.metricsFetched = true;
    }
    try {
        form.Font()->SetHandle(CreateFontIndirectA(&state.messageFont));
    } catch (const Exception&) {
        state.useSystemFont = false;
    }
    if (state.formFontName.empty()) {
        state.formFontName = form.Font()->Name();
        state.formFontSize = form.Font()->Size();
    }
    if (form.Scaled()) form.Font()->SetHeight(state.messageFont.lfHeight);
}

}  // namespace

const TClassInfo& TkCustomForm::StaticClass()
{
    static const TClassInfo info = TClassDecl<TkCustomForm>("TkCustomForm");
    return info;
}

void TkCustomForm::Loaded()
{
    // A font failure during this form's font step stops the step for later
    // forms, not the scaling of this one.
    const bool useSystemFont = state.useSystemFont;
    TForm::Loaded();
    if (!useSystemFont) return;
    // The platform has scaled a form whose resource stores its design
    // density; any other one is brought to the screen's density here.
    const int screen = Screen ? Screen->PixelsPerInch() : 96;
    if (PixelsPerInch() != screen) ScaleBy(screen, PixelsPerInch());
}

void TkCustomForm::AdjustFont() { ApplySystemFont(*this); }

const std::string& FormFontName() { return state.formFontName; }
int FormFontSize() { return state.formFontSize; }

void CustomFormInitialization()
{
    state.useSystemFont = true;
    state.metricsFetched = false;
}

void CustomFormFinalization() { state.formFontName.clear(); }
