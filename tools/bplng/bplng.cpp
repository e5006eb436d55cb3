// bplng: writes a language file template for a program's forms to standard
// output: every key the translation of its forms looks up, each with the
// text the form shows today.
#include <iostream>
#include <string>
#include <vector>

#include "framework/LanguageTemplate.h"
#include "packs/docking/aqDocking.h"
#include "packs/editors/cxTextEdit.h"
#include "platform/ComCtrls.h"
#include "platform/ExtCtrls.h"
#include "platform/Menus.h"
#include "platform/StdCtrls.h"
#include "tools/bpres/InputFile.h"
#include "tools/bpres/ProgramResources.h"

namespace {

constexpr const char* kUsage = "usage: bplng PROGRAM";

void LanguageTemplate(const std::string& program)
{
    // The classes a form resource may use, so that each component is known
    // by its kind.
    StdCtrlsInitialization();
    ExtCtrlsInitialization();
    ComCtrlsInitialization();
    MenusInitialization();
    aqDockingInitialization();
    cxTextEditInitialization();
    const TProgramResources resources(program);
    try {
        std::cout << LanguageFileTemplate(resources.Resources());
    } catch (const EReadError& e) {
        throw EInputError(program + ": " + e.Message());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 1) {
        std::cerr << kUsage << '\n';
        return 2;
    }
    try {
        LanguageTemplate(args[0]);
        std::cout.flush();
        if (!std::cout) throw EInputError("standard output: write error");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
