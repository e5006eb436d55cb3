// bplng: writes a language file template for a program's forms to standard
// output: every key the translation of its forms looks up, each with the
// text the form shows today.
#include <iostream>
#include <string>
#include <vector>

#include "base/FormStream.h"
#include "framework/FormClasses.h"
#include "framework/LanguageTemplate.h"
#include "tools/toolinput/InputFile.h"
#include "tools/toolinput/ProgramResources.h"

namespace {

constexpr const char* kUsage = "usage: bplng PROGRAM | --help | --version";

constexpr const char* kHelp =
    "usage: bplng PROGRAM\n"
    "\n"
    "Writes a language file template for the forms a built program carries to\n"
    "standard output: one section per form, every key its translation looks up\n"
    "(Component_Property, Component_ItemN), each with the text the form shows\n"
    "today, and a section Global for the shared texts. PROGRAM may be - for\n"
    "standard input.\n"
    "\n"
    "  help, --help    this text\n"
    "  --version       the version of bplng\n"
    "\n"
    "Exit status: 0 done; 1 the program is bad (one line on standard error naming\n"
    "the file); 2 the command line is wrong.\n";

void LanguageTemplate(const std::string& path)
{
    // The classes a form resource may use, so that each component is known
    // by its kind.
    RegisterFormClasses();
    const TProgramResources program(path);
    try {
        std::cout << LanguageFileTemplate(program.Resources());
    } catch (const EReadError& e) {
        throw EInputError(program.Name() + ": " + e.MessageAtOffset());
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
        if (args[0] == "--help" || args[0] == "help") std::cout << kHelp;
        else if (args[0] == "--version") std::cout << "bplng " << BP_VERSION << '\n';
        else LanguageTemplate(args[0]);
        std::cout.flush();
        if (!std::cout) throw EInputError("standard output: write error");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
