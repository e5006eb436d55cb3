// The language file on any bytes, read as a program reads the file beside
// it, and the translation walk over a form with every kind of component the
// walk knows, tree nodes included.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/ClassDecl.h"
#include "framework/CustomForm.h"
#include "framework/FormClasses.h"
#include "framework/International.h"
#include "framework/MasterWin.h"
#include "platform/ComCtrls.h"
#include "tests/support/HeadlessWidgetSet.h"

namespace {
// Each input is written to a temporary file, loaded as the language file and applied to a new
// form, which is then freed before the file is unloaded. Setup registers the component classes and
// fixes the path once per process. No exception is caught, so one that escapes loading or
// translation ends the run.
class TFuzzTranslateForm : public TInterForm {
    BP_CLASS(TFuzzTranslateForm, TInterForm)
public:
    using TInterForm::TInterForm;
};
}  // namespace

const TClassInfo& TFuzzTranslateForm::StaticClass()
{
    static const TClassInfo info = TClassDecl<TFuzzTranslateForm>("TFuzzTranslateForm");
    return info;
}

namespace {
std::string path;
void RemoveFile() { std::remove(path.c_str()); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static THeadlessPlatform platform;
    RegisterFormClasses();
    CustomFormInitialization();
    MasterWinInitialization();
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/language_file_fuzz." + std::to_string(getpid()) + ".lng";
    std::atexit(RemoveFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // Closing flushes the buffered bytes, so it must succeed before the load reads the file by
    // name.
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) __builtin_trap();
    LoadLanguageFile(path);
    auto* form = New<TFuzzTranslateForm>(nullptr);
    // Translation runs only if the form holds a TTreeView named Tree1.
    if (auto* tree = As<TTreeView>(form->FindComponent("Tree1"))) {
        // Two top-level nodes, one with a child, give the walk both nesting and siblings.
        TTreeNode* root = tree->Items().AddChild(nullptr, "root");
        tree->Items().AddChild(root, "child");
        tree->Items().AddChild(nullptr, "second");
        form->TranslateForm();
    }
    delete form;
    UnloadLanguageFile();
    return 0;
}
