#include "framework/CustomForm.h"

#include "platform/base/Windows.h"
#include "platform/rtl/ClassDecl.h"

namespace {

struct {
    bool useSystemFont = true;
    bool metricsFetched = false;
    LOGFONTA messageFont{};
    std::string formFontName;
    int formFontSize = 0;
} state;

// Runs at the end of Loaded. Failing to make or assign the desktop's font
// must not stop the form from opening: the process then keeps the fonts of
// the form resources, and no longer scales forms here.
void ApplySystemFontAndScale(TkCustomForm& form)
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
    const int screen = Screen ? Screen->PixelsPerInch() : 96;
    if (form.PixelsPerInch() != screen) form.ScaleBy(screen, form.PixelsPerInch());
}

}  // namespace

const TClassInfo& TkCustomForm::StaticClass()
{
    static const TClassInfo info = TClassDecl<TkCustomForm>("TkCustomForm");
    return info;
}

void TkCustomForm::Loaded()
{
    TForm::Loaded();
    ApplySystemFontAndScale(*this);
}

const std::string& FormFontName() { return state.formFontName; }
int FormFontSize() { return state.formFontSize; }

void CustomFormInitialization()
{
    state.useSystemFont = true;
    state.metricsFetched = false;
}

void CustomFormFinalization() { state.formFontName.clear(); }
