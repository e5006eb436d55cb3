#include "packs/scintilla/SciLexer.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

void* library = nullptr;

}  // namespace

std::string FindLexerLibrary()
{
    // The directories the dynamic linker searches for this program, in its
    // order: the library path, the program's run path, the system's.
    void* program = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    if (!program) return {};
    Dl_serinfo size{};
    std::string found;
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::unique_ptr<void, decltype(&std::free)> buffer(std::malloc(size.dls_size), &std::free);
        auto* paths = static_cast<Dl_serinfo*>(buffer.get());
        if (paths) {
            *paths = size;
            if (dlinfo(program, RTLD_DI_SERINFO, paths) == 0)
                for (unsigned i = 0; i < paths->dls_cnt && found.empty(); ++i) {
                    const char* folder = paths->dls_serpath[i].dls_name;
                    if (!folder || folder[0] != '/') continue;
                    const std::string candidate = std::string(folder) + "/" + kLexerLibraryName;
                    if (access(candidate.c_str(), R_OK) == 0) found = candidate;
                }
        }
    }
    dlclose(program);
    return found;
}

bool LexerLibraryLoaded() { return library != nullptr; }

void SciLexerInitialization()
{
    const std::string path = FindLexerLibrary();
    // A library that is missing or does not load changes nothing. Nothing in
    // it is called, so its functions are left unbound.
    if (!path.empty()) library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
}

void SciLexerFinalization()
{
    if (!library) return;
    dlclose(library);
    library = nullptr;
}
