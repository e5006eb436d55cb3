/*
 * Unwinds the stacks of a stopped process and puts names to addresses through libdwfl. The
 * constructor opens a session and reports the modules; Walk files a thread's registers in pending_
 * and, on first use, attaches the callbacks through which the library asks for threads, registers
 * and memory words. Each program counter it finds goes through Describe, which looks up module,
 * symbol and source line. Pages once read stay in pages_ for the walker's lifetime, so a process
 * that ran on would be unwound from stale memory. Without a session Walk and Modules return
 * nothing, and Describe gives the bare address.
 */
#include "packs/crashreport/report/StackWalker.h"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "packs/crashreport/report/ReportText.h"

// Keeps libdwfl's types out of the header, which only declares this one. The walker owns the
// handle and ends the session in its destructor.
struct TStackWalker::TDwfl {
    Dwfl* handle;
};

namespace {

// Null leaves libdwfl on its default search path for separate debug files. The callback table
// holds this variable's address, so it has to outlive the sessions.
char* debuginfoPath = nullptr;
const Dwfl_Callbacks kProcessCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    &debuginfoPath,
};

// Names the demangler rejects, such as C's main, come back unchanged. Its result is allocated with
// malloc, hence the free, which accepts null as well.
std::string Demangle(const char* name)
{
    if (!name) return {};
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && readable ? readable : name;
    std::free(readable);
    return result;
}

// DWARF's x86-64 numbering: RAX RDX RCX RBX RSI RDI RBP RSP R8..R15 RIP,
// as indices into the signal-context order.
constexpr int kDwarfOrder[17] = {13, 12, 14, 11, 9, 8, 10, 15, 0, 1, 2, 3, 4, 5, 6, 7, 16};

}  // namespace

// A thread's argument is its entry in the walker's map of pending threads.
struct TWalkCallbacks {
    using TEntry = std::pair<const pid_t, TCpuRegisters>;
    // Goes through pending_ in tid order: a null *threadArg means the start, and returning 0 ends
    // the enumeration. The pointer handed out stays good until Walk erases the entry, because map
    // nodes do not move.
    static pid_t NextThread(Dwfl*, void* arg, void** threadArg)
    {
        auto& pending = static_cast<TStackWalker*>(arg)->pending_;
        auto it = *threadArg ? pending.upper_bound(static_cast<TEntry*>(*threadArg)->first) : pending.begin();
        if (it == pending.end()) return 0;
        *threadArg = &*it;
        return it->first;
    }
    static bool GetThread(Dwfl*, pid_t tid, void* arg, void** threadArg)
    {
        auto& pending = static_cast<TStackWalker*>(arg)->pending_;
        auto it = pending.find(tid);
        if (it == pending.end()) return false;
        *threadArg = &*it;
        return true;
    }
    static bool MemoryRead(Dwfl*, Dwarf_Addr address, Dwarf_Word* result, void* arg)
    {
        uint64_t value = 0;
        if (!static_cast<TStackWalker*>(arg)->ReadWord(address, value)) return false;
        *result = value;
        return true;
    }
    static bool SetInitialRegisters(Dwfl_Thread* thread, void* threadArg)
    {
        const TCpuRegisters& registers = static_cast<TEntry*>(threadArg)->second;
        Dwarf_Word values[17];
        // For i = 7, DWARF's RSP, kDwarfOrder gives 15, the place of RSP in the signal-context
        // order.
        for (int i = 0; i < 17; ++i) values[i] = registers.Values[kDwarfOrder[i]];
        return dwfl_thread_state_registers(thread, 0, 17, values);
    }
};

namespace {
const Dwfl_Thread_Callbacks kThreadCallbacks = {
    TWalkCallbacks::NextThread, TWalkCallbacks::GetThread, TWalkCallbacks::MemoryRead,
    TWalkCallbacks::SetInitialRegisters, nullptr, nullptr,
};
}  // namespace

TStackWalker::TStackWalker(const TTracedProcess& process) : process_(process)
{
    Dwfl* dwfl = dwfl_begin(&kProcessCallbacks);
    if (!dwfl) return;
    dwfl_report_begin(dwfl);
    // The report has to be closed before addresses can be looked up. On either failure dwfl_ stays
    // null, which is what Ready and the other methods test.
    if (dwfl_linux_proc_report(dwfl, process.Pid()) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
        dwfl_end(dwfl);
        return;
    }
    dwfl_ = new TDwfl{dwfl};
}

TStackWalker::~TStackWalker()
{
    if (dwfl_) dwfl_end(dwfl_->handle);
    delete dwfl_;
}

// A word may straddle two pages, so it is put together piece by piece. With 4096-byte pages and
// address 0x1FFC, the first pass copies 4 bytes from page 0x1000 and the second 4 bytes from page
// 0x2000.
bool TStackWalker::ReadWord(uint64_t address, uint64_t& value)
{
    static const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    uint8_t bytes[8];
    for (int i = 0; i < 8;) {
        const uint64_t at = address + uint64_t(i);
        const uint64_t base = at / page * page;
        auto it = pages_.find(base);
        if (it == pages_.end()) {
            std::vector<uint8_t> data(page);
            // Only a page read in full is cached; a failure stores nothing, so a later call tries
            // that page again.
            if (process_.ReadMemory(base, data.data(), page) != page) return false;
            it = pages_.emplace(base, std::move(data)).first;
        }
        const uint64_t offset = at - base;
        const int n = int(std::min<uint64_t>(8 - uint64_t(i), page - offset));
        std::memcpy(bytes + i, it->second.data() + offset, size_t(n));
        i += n;
    }
    std::memcpy(&value, bytes, 8);
    return true;
}

std::vector<TFrame> TStackWalker::Walk(pid_t tid, const TCpuRegisters& registers, size_t maxFrames, bool& more)
{
    std::vector<TFrame> frames;
    more = false;
    if (!dwfl_) return frames;
    // The registers must be in place before the library is called, since the callbacks find the
    // thread only through this map. Both ways out below erase the entry again.
    pending_[tid] = registers;
    // A session takes its process state once, so later walks reuse the first attachment.
    if (!attached_) {
        if (!dwfl_attach_state(dwfl_->handle, nullptr, process_.Pid(), &kThreadCallbacks, this)) {
            // Without unwinding: the one frame the registers give.
            pending_.erase(tid);
            frames.push_back(Describe(registers.Pc(), false));
            return frames;
        }
        attached_ = true;
    }
    struct TState {
        TStackWalker* Walker;
        std::vector<TFrame>* Frames;
        size_t Max;
        bool More;
    } state{this, &frames, maxFrames, false};
    dwfl_getthread_frames(
        dwfl_->handle, tid,
        [](Dwfl_Frame* frame, void* arg) -> int {
            auto* s = static_cast<TState*>(arg);
            Dwarf_Addr pc = 0;
            bool activation = false;
            // A program counter of 0 is taken as the end of the stack.
            if (!dwfl_frame_pc(frame, &pc, &activation) || pc == 0) return DWARF_CB_ABORT;
            // Testing before the push makes More mean that a further frame really exists. A stack
            // of exactly Max frames never gets here with a full list, so it is not reported as cut
            // off.
            if (s->Frames->size() >= s->Max) {
                s->More = true;
                return DWARF_CB_ABORT;
            }
            // An activation frame holds the exact instruction it stopped at, as the innermost one
            // does; other frames hold return addresses.
            s->Frames->push_back(s->Walker->Describe(pc, !activation));
            return DWARF_CB_OK;
        },
        &state);
    more = state.More;
    pending_.erase(tid);
    // A walk that yields nothing still gives the frame the registers point at.
    if (frames.empty()) frames.push_back(Describe(registers.Pc(), false));
    return frames;
}

TFrame TStackWalker::Describe(uint64_t address, bool returnAddress)
{
    TFrame frame;
    frame.Address = address;
    frame.ReturnAddress = returnAddress;
    if (!dwfl_) return frame;
    // A call can be the last instruction of a function, and its return address then belongs to
    // whatever follows. Looking up 0x40104f for the return address 0x401050 stays inside the
    // caller. Each lookup below may fail on its own and leaves its fields at their defaults.
    const uint64_t lookup = frame.LookupAddress();
    Dwfl_Module* module = dwfl_addrmodule(dwfl_->handle, lookup);
    if (!module) return frame;
    Dwarf_Addr start = 0, end = 0;
    const char* mainFile = nullptr;
    const char* name = dwfl_module_info(module, nullptr, &start, &end, nullptr, nullptr, &mainFile, nullptr);
    frame.Module = Printable(mainFile ? mainFile : name ? name : "");
    frame.ModuleStart = start;

    GElf_Off offset = 0;
    GElf_Sym symbol{};
    if (const char* symbolName = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr)) {
        frame.Function = Printable(Demangle(symbolName));
        // The offset was measured from the lookup address, not from Address: 0x40104f with offset
        // 0x4f gives a start of 0x401000.
        frame.FunctionStart = lookup - offset;
        frame.FunctionSize = symbol.st_size;
    }
    if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
        int number = 0;
        if (const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr)) {
            frame.File = Printable(file);
            frame.Line = number;
        }
    }
    // The line the innermost function (inlined or not) begins on.
    Dwarf_Addr bias = 0;
    if (Dwarf_Die* unit = dwfl_module_addrdie(module, lookup, &bias)) {
        Dwarf_Die* scopes = nullptr;
        // The debugging information uses the module's own addresses, so the load bias is taken
        // off. Scopes come innermost first, which lets the loop stop at the first function and
        // pass over lexical blocks on the way.
        const int count = dwarf_getscopes(unit, lookup - bias, &scopes);
        for (int i = 0; i < count; ++i) {
            const int tag = dwarf_tag(&scopes[i]);
            if (tag != DW_TAG_subprogram && tag != DW_TAG_inlined_subroutine) continue;
            int line = 0;
            if (dwarf_decl_line(&scopes[i], &line) == 0) frame.FunctionLine = line;
            break;
        }
        std::free(scopes);
    }
    return frame;
}

std::vector<TModuleInfo> TStackWalker::Modules()
{
    std::vector<TModuleInfo> modules;
    if (!dwfl_) return modules;
    dwfl_getmodules(
        dwfl_->handle,
        [](Dwfl_Module* module, void**, const char* name, Dwarf_Addr, void* arg) -> int {
            // Mapped files that are no ELF modules (fonts, caches) are left out.
            Dwarf_Addr bias = 0;
            if (!dwfl_module_getelf(module, &bias)) return DWARF_CB_OK;
            TModuleInfo info;
            const char* mainFile = nullptr;
            dwfl_module_info(module, nullptr, &info.Start, &info.End, nullptr, nullptr, &mainFile, nullptr);
            info.Path = Printable(mainFile ? mainFile : name ? name : "");
            const unsigned char* bits = nullptr;
            GElf_Addr where = 0;
            const int length = dwfl_module_build_id(module, &bits, &where);
            static const char digits[] = "0123456789abcdef";
            // A length of 0 or below, for a module without an id or on an error, skips the loop
            // and leaves BuildId empty. Otherwise each byte gives two digits, high half first.
            for (int i = 0; i < length; ++i) {
                info.BuildId += digits[bits[i] >> 4];
                info.BuildId += digits[bits[i] & 15];
            }
            static_cast<std::vector<TModuleInfo>*>(arg)->push_back(std::move(info));
            return DWARF_CB_OK;
        },
        &modules, 0);
    std::sort(modules.begin(), modules.end(), [](const auto& a, const auto& b) { return a.Start < b.Start; });
    return modules;
}
