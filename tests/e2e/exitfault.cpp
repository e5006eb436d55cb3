// A library the window tests preload into a shipped program, unchanged, to
// make something happen inside it at a chosen moment: the first click on
// Exit. The program's own routines do the failing; nothing of the program is
// patched, and no debugger is needed.
//
//   LD_PRELOAD=libexitfault.so EXIT_FAULT=MODE EXIT_FAULT_RECORD=FILE program
//
// When the message loop starts (QApplication::exec, called by the program
// through its link to Qt), Button1's OnClick handler is swapped for one that
// puts the original back and then, by MODE:
//   convert    calls the program's StrToInt on "x"
//   assertion  calls the program's enumeration lookup on a string type
//   leak       creates a TLabel without owner (as the form reader creates
//              components), then runs the original handler
//   heap       notes whether malloc and the application object belong to
//              mimalloc, then runs the original handler
// and writes what happened to FILE as one line of JSON: {"mode": ...,
// "outcome": "returned" | "threw" | "failed", ...}. The handler runs where
// the program's own Exit handler would, so an exception takes the program's
// path from the click onwards. The next click on Exit is the program's own.
//
// The variables are removed from the environment at load, so that programs
// started from this one (the crash reporter's helper) run without them.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/Classes.h"
#include "tests/support/JsonText.h"

namespace {

// Plain pointers: the settings are taken by a constructor function, which
// may run before this file's C++ objects are initialised.
const char* mode = "";
const char* recordPath = "";
TObject* button = nullptr;
TNotifyEvent originalClick;
const TPropInfo* onClick = nullptr;

void Record(const std::string& outcome, const std::string& more = {})
{
    if (!*recordPath) return;
    FILE* file = std::fopen(recordPath, "w");
    if (!file) return;
    std::fprintf(file, "{\"mode\": %s, \"outcome\": %s%s}\n", JsonString(mode).c_str(), JsonString(outcome).c_str(),
                 more.c_str());
    std::fclose(file);
}

// The program's load address: symbol values in its file are relative to it.
ElfW(Addr) ProgramBase()
{
    ElfW(Addr) base = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            *static_cast<ElfW(Addr)*>(data) = info->dlpi_addr;
            return 1;  // the first object is the program itself
        },
        &base);
    return base;
}

// The address of a function or variable the program defines, found in its
// symbol table (the programs export none of them); null when absent.
void* ProgramSymbol(const char* name)
{
    elf_version(EV_CURRENT);
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    void* found = nullptr;
    if (Elf* elf = elf_begin(fd, ELF_C_READ, nullptr)) {
        for (Elf_Scn* section = nullptr; !found && (section = elf_nextscn(elf, section));) {
            GElf_Shdr header;
            if (!gelf_getshdr(section, &header) || header.sh_type != SHT_SYMTAB || header.sh_entsize == 0) continue;
            Elf_Data* data = elf_getdata(section, nullptr);
            const size_t count = header.sh_size / header.sh_entsize;
            for (size_t i = 0; data && i < count; ++i) {
                GElf_Sym symbol;
                if (!gelf_getsym(data, int(i), &symbol) || symbol.st_shndx == SHN_UNDEF) continue;
                const char* symbolName = elf_strptr(elf, header.sh_link, symbol.st_name);
                if (symbolName && std::strcmp(symbolName, name) == 0) {
                    found = reinterpret_cast<void*>(ProgramBase() + symbol.st_value);
                    break;
                }
            }
        }
        elf_end(elf);
    }
    close(fd);
    return found;
}

template <class T>
T ProgramFunction(const char* name)
{
    return reinterpret_cast<T>(ProgramSymbol(name));
}

// Looked up in the class information the program publishes, from the class
// up to TObject.
const TFieldInfo* FindField(TClass type, std::string_view name)
{
    for (; type; type = type->Parent)
        for (const TFieldInfo& field : type->Fields)
            if (field.Name == name) return &field;
    return nullptr;
}

const TPropInfo* FindProp(TClass type, std::string_view name)
{
    for (; type; type = type->Parent)
        for (const TPropInfo& prop : type->Props)
            if (prop.Name == name) return &prop;
    return nullptr;
}

constexpr const char* kStrToInt = "_Z8StrToIntSt17basic_string_viewIcSt11char_traitsIcEE";
constexpr const char* kGetEnumValue = "_Z12GetEnumValueRK9TTypeInfoSt17basic_string_viewIcSt11char_traitsIcEE";
constexpr const char* kStringTypeInfo = "_Z14StringTypeInfov";

void Convert()
{
    const auto strToInt = ProgramFunction<int32_t (*)(std::string_view)>(kStrToInt);
    if (!strToInt) return Record("failed", ", \"error\": \"no StrToInt in the program\"");
    const int32_t value = strToInt("x");
    Record("returned", ", \"value\": " + std::to_string(value));
}

void Assertion()
{
    const auto getEnumValue = ProgramFunction<int32_t (*)(const TTypeInfo&, std::string_view)>(kGetEnumValue);
    const auto stringType = ProgramFunction<const TTypeInfo& (*)()>(kStringTypeInfo);
    if (!getEnumValue || !stringType)
        return Record("failed", ", \"error\": \"no GetEnumValue or StringTypeInfo in the program\"");
    const int32_t value = getEnumValue(stringType(), "x");
    Record("returned", ", \"value\": " + std::to_string(value));
}

void Leak(TObject& form)
{
    const TFieldInfo* label = FindField(form.ClassType(), "Label2");
    if (!label || !label->FieldClass || !label->FieldClass->Construct)
        return Record("failed", ", \"error\": \"no constructor of the label's class\"");
    TObject* leaked = label->FieldClass->Construct(nullptr);
    Record("returned", ", \"class\": " + JsonString(leaked->ClassName()));
}

bool InMimalloc(void* address)
{
    using TInHeap = bool (*)(const void*);
    const auto inHeap = reinterpret_cast<TInHeap>(dlsym(RTLD_DEFAULT, "mi_is_in_heap_region"));
    return inHeap && inHeap(address);
}

void Heap()
{
    Dl_info malloc_info{};
    void* malloc_address = dlsym(RTLD_DEFAULT, "malloc");
    const std::string mallocFrom =
        malloc_address && dladdr(malloc_address, &malloc_info) && malloc_info.dli_fname ? malloc_info.dli_fname : "";
    // QCoreApplication::self: the application object, which the class
    // library made with operator new; 8 bytes into it, Qt's private part,
    // which Qt allocated.
    void** self = static_cast<void**>(dlsym(RTLD_DEFAULT, "_ZN16QCoreApplication4selfE"));
    void* application = self ? *self : nullptr;
    void* privatePart = application ? *reinterpret_cast<void**>(static_cast<char*>(application) + sizeof(void*)) : nullptr;
    auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    Record("returned", ", \"malloc_from\": " + JsonString(mallocFrom) +
                           ", \"application_in_heap\": " + flag(application && InMimalloc(application)) +
                           ", \"private_in_heap\": " + flag(privatePart && InMimalloc(privatePart)) +
                           // A variable of Qt's data segment: never in the heap.
                           ", \"static_in_heap\": " + flag(self && InMimalloc(self)));
}

void FaultClick(TObject& form, TObject* sender)
{
    // One click only: the next one is the program's own.
    onClick->SetEvent(*button, originalClick);
    const std::string_view chosen = mode;
    if (chosen == "convert" || chosen == "assertion") {
        try {
            if (chosen == "convert") Convert();
            else Assertion();
        } catch (...) {
            Record("threw");
            throw;
        }
        return;
    }
    if (chosen == "leak") Leak(form);
    else if (chosen == "heap") Heap();
    else Record("failed", ", \"error\": \"unknown mode\"");
    originalClick(sender);
}

// Swaps Exit's handler; false (and the reason recorded) when the program has
// no test window with an Exit button.
bool Arm()
{
    auto* const* formVariable = static_cast<TObject* const*>(ProgramSymbol("Form1"));
    TObject* form = formVariable ? *formVariable : nullptr;
    if (!form) return Record("failed", ", \"error\": \"no Form1 in the program\""), false;
    const TFieldInfo* field = FindField(form->ClassType(), "Button1");
    button = field ? field->Get(*form) : nullptr;
    onClick = button ? FindProp(button->ClassType(), "OnClick") : nullptr;
    if (!onClick || !onClick->GetEvent || !onClick->SetEvent)
        return Record("failed", ", \"error\": \"no Button1 with an OnClick handler\""), false;
    originalClick = onClick->GetEvent(*button);
    onClick->SetEvent(*button, TNotifyEvent{form, FaultClick});
    Record("armed");
    return true;
}

__attribute__((constructor)) void TakeSettings()
{
    if (const char* chosen = std::getenv("EXIT_FAULT")) mode = strdup(chosen);
    if (const char* record = std::getenv("EXIT_FAULT_RECORD")) recordPath = strdup(record);
    unsetenv("EXIT_FAULT");
    unsetenv("EXIT_FAULT_RECORD");
    unsetenv("LD_PRELOAD");
}

}  // namespace

// QApplication::exec(), static: the program's message loop starts here, its
// test window made and shown.
extern "C" int _ZN12QApplication4execEv()
{
    using TExec = int (*)();
    static const auto next = reinterpret_cast<TExec>(dlsym(RTLD_NEXT, "_ZN12QApplication4execEv"));
    static bool armed = false;
    if (!armed && *mode) armed = Arm();
    return next();
}
