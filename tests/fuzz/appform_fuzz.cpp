// The framework's load path on any bytes: a descendant of the application
// form reads the application form's resource and then the input as its own,
// with the classes benchpad33 registers, headless; Loaded runs the
// framework's steps (skin, desktop font and scaling, translation). Refusal
// is EReadError; anything else, or a sanitizer report, is a finding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/ClassDecl.h"
#include "framework/CustomForm.h"
#include "framework/FormClasses.h"
#include "framework/MasterWin.h"
#include "framework/ksForm.h"
#include "platform/Resources.h"
#include "tests/support/HeadlessWidgetSet.h"

namespace {
class TFuzzForm : public TkForm {
    BP_CLASS(TFuzzForm, TkForm)
public:
    using TkForm::TkForm;
};
}  // namespace

const TClassInfo& TFuzzForm::StaticClass()
{
    static const TClassInfo info = TClassDecl<TFuzzForm>("TFuzzForm");
    return info;
}

namespace {
std::span<const uint8_t> applicationForm;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static THeadlessPlatform platform;
    RegisterFormClasses();
    CustomFormInitialization();
    MasterWinInitialization();
    const auto resource = FindResource("TKFORM", "RCDATA");
    if (!resource) __builtin_trap();
    applicationForm = {resource->Data, resource->Size};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* form = new TFuzzForm(nullptr);
    try {
        ReadComponentResources(*form, {applicationForm, {data, size}});
        form->ShowOnTop();
    } catch (const EReadError&) {
    }
    delete form;
    return 0;
}
