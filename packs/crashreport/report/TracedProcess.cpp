/*
 * Holds a process still with ptrace and reads its registers, mappings and memory. Attach lists the
 * threads, has Seize stop each new one, repeats until a pass adds none, then loads the memory map;
 * Detach lets them go with any signal held back. ParseMemoryMap, WindowAround and StackWindow work
 * only on their arguments and turn the map into ranges to dump. ReadMemory uses process_vm_readv
 * instead of ptrace requests, so it is not tied to the thread that attached. When nothing could be
 * seized, WhyNoTrace turns the first error into a sentence.
 */
#include "packs/crashreport/report/TracedProcess.h"

#include <dirent.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "packs/crashreport/report/ReportText.h"

namespace {

// Signal-context order: R8 R9 R10 R11 R12 R13 R14 R15 RDI RSI RBP RBX RDX
// RAX RCX RSP RIP EFL CSGSFS ERR TRAPNO OLDMASK CR2.
constexpr const char* kRegisterNames[23] = {"R8",  "R9",  "R10", "R11", "R12", "R13",    "R14",    "R15",
                                            "RDI", "RSI", "RBP", "RBX", "RDX", "RAX",    "RCX",    "RSP",
                                            "RIP", "EFL", "CSGSFS", "ERR", "TRAPNO", "OLDMASK", "CR2"};

TCpuRegisters FromPtrace(const user_regs_struct& r)
{
    TCpuRegisters regs;
    // The four selectors share one value, 16 bits each: cs 0x33 and ss 0x2b with gs and fs 0 give
    // 0x002b000000000033. The last four entries have no counterpart in the ptrace registers and
    // stay 0.
    const uint64_t values[23] = {r.r8,  r.r9,  r.r10, r.r11, r.r12, r.r13,    r.r14, r.r15,
                                 r.rdi, r.rsi, r.rbp, r.rbx, r.rdx, r.rax,    r.rcx, r.rsp,
                                 r.rip, r.eflags, r.cs | (r.gs << 16) | (r.fs << 32) | (r.ss << 48), 0, 0, 0, 0};
    std::copy(std::begin(values), std::end(values), regs.Values);
    return regs;
}

// A hexadecimal number of at most 16 digits at the front of `text`, taken
// off it.
bool TakeHex(std::string_view& text, uint64_t& value)
{
    value = 0;
    size_t digits = 0;
    while (digits < text.size()) {
        const char c = text[digits];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) break;
        // A 17th digit would push bits out of the value, so the number is refused and `text` is
        // left as it was.
        if (++digits > 16) return false;
        value = value << 4 | uint64_t(digit);
    }
    text.remove_prefix(digits);
    return digits > 0;
}

// Drops one field and the blanks after it. Both searches may find nothing, and the clamps then
// leave an empty view, since removing more than the size is undefined.
void SkipField(std::string_view& text)
{
    const size_t blank = std::min(text.find(' '), text.size());
    text.remove_prefix(blank);
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
}

// Streams to the end of the file rather than asking for its size, which /proc files give as 0. A
// file that cannot be opened reads as empty.
std::string ReadSmallFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value after "Key:" in a /proc status file.
std::string StatusField(const std::string& path, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) {
            // The colon is part of the match, so the value is looked for just behind it:
            // "TracerPid:" with a tab and 0 gives "0".
            const size_t value = line.find_first_not_of(" \t", key.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    return {};
}

}  // namespace

// These indices follow kRegisterNames: 16 is RIP, 15 RSP and 10 RBP. A change of order has to
// reach them, FromPtrace and the stack walker's DWARF table together.
uint64_t TCpuRegisters::Pc() const { return Values[16]; }
uint64_t TCpuRegisters::Sp() const { return Values[15]; }
uint64_t TCpuRegisters::Fp() const { return Values[10]; }

const char* RegisterName(size_t index) { return index < 23 ? kRegisterNames[index] : "?"; }

std::vector<TMapping> ParseMemoryMap(std::string_view text)
{
    std::vector<TMapping> mappings;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // The text moves on before the line is parsed, so each `continue` below goes to the next
        // line instead of looping on a bad one.
        text.remove_prefix(std::min(end + 1, text.size()));
        // start-end perms offset device inode [path]
        TMapping mapping;
        if (!TakeHex(line, mapping.Start) || line.empty() || line.front() != '-') continue;
        line.remove_prefix(1);
        // Five characters, the blank and four permissions, are required so that the indexing below
        // stays inside the line.
        if (!TakeHex(line, mapping.End) || mapping.End <= mapping.Start || line.size() < 5 || line[0] != ' ') continue;
        mapping.Readable = line[1] == 'r';
        mapping.Writable = line[2] == 'w';
        // The permissions, offset, device and inode; the rest is the path.
        line.remove_prefix(1);
        // Taking off exactly four fields leaves a path with blanks in one piece, and leaves
        // nothing for anonymous memory.
        for (int field = 0; field < 4; ++field) SkipField(line);
        mapping.Path = std::string(line);
        mappings.push_back(std::move(mapping));
    }
    return mappings;
}

TAddressWindow WindowAround(const std::vector<TMapping>& mappings, uint64_t address, uint64_t before, uint64_t after)
{
    for (const TMapping& mapping : mappings) {
        if (address < mapping.Start || address >= mapping.End) continue;
        // Mappings of one process do not overlap, so no later one could hold the address.
        if (!mapping.Readable) return {};
        TAddressWindow window;
        // Comparing distances avoids sums that could wrap. In a mapping 0x1000 to 0x5000 with
        // address 0x1010, before 0x100 and after 0x2000, the start is cut to 0x1000, as only 0x10
        // bytes lie below, and the end is 0x3010.
        window.Start = address - mapping.Start > before ? address - before : mapping.Start;
        window.End = mapping.End - address > after ? address + after : mapping.End;
        return window;
    }
    return {};
}

TAddressWindow StackWindow(const std::vector<TMapping>& mappings, uint64_t sp, uint64_t size, uint64_t reach)
{
    // The normal case, a pointer inside a readable mapping. An unreadable guard and a gap between
    // mappings both give an empty window and go on to the search. With sp 0x6ff8 and a stack
    // mapped from 0x7000, the distance is 8, so any reach of 8 or more starts the dump at 0x7000.
    const TAddressWindow at = WindowAround(mappings, sp, 0, size);
    if (!at.Empty()) return at;
    // The lowest readable mapping above the pointer, within reach.
    const TMapping* above = nullptr;
    for (const TMapping& mapping : mappings)
        if (mapping.Readable && mapping.Start > sp && mapping.Start - sp <= reach && (!above || mapping.Start < above->Start))
            above = &mapping;
    return above ? WindowAround(mappings, above->Start, 0, size) : TAddressWindow{};
}

std::vector<pid_t> ListThreads(pid_t pid)
{
    std::vector<pid_t> tids;
    const std::string path = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(path.c_str());
    if (!dir) return tids;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && tid > 0) tids.push_back(pid_t(tid));
    }
    closedir(dir);
    std::sort(tids.begin(), tids.end());
    return tids;
}

// A thread that has ended gives an empty name.
std::string ThreadName(pid_t pid, pid_t tid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return Printable(name);
}

pid_t TracerOf(pid_t pid)
{
    const std::string tracer = StatusField("/proc/" + std::to_string(pid) + "/status", "TracerPid");
    if (tracer.empty()) return -1;
    return pid_t(std::strtol(tracer.c_str(), nullptr, 10));
}

std::string WhyNoTrace(pid_t pid, int attachError)
{
    const std::string process = "process " + std::to_string(pid);
    if (attachError == ESRCH) return "there is no " + process;
    if (attachError != EPERM) return "cannot trace " + process + ": " + std::strerror(attachError);
    // EPERM has several causes. An existing tracer is looked for first because it blocks a second
    // one whatever the capabilities.
    const pid_t tracer = TracerOf(pid);
    if (tracer > 0) return process + " is already traced by process " + std::to_string(tracer);
    // Bit 19 of the effective capabilities: CAP_SYS_PTRACE.
    const std::string capabilities = StatusField("/proc/self/status", "CapEff");
    // The field is hexadecimal: 0000000000080000 shifted right by 19 leaves 1. If it cannot be
    // read, the capability counts as absent.
    const bool mayTraceAnyone = !capabilities.empty() && (std::strtoull(capabilities.c_str(), nullptr, 16) >> 19 & 1);
    struct stat owner;
    if (!mayTraceAnyone && stat(("/proc/" + std::to_string(pid)).c_str(), &owner) == 0 && owner.st_uid != geteuid())
        return process + " belongs to another user and this process lacks CAP_SYS_PTRACE";
    // A kernel without Yama has no such file, and the empty text skips both tests. Scope 3 is
    // tested without regard to the capability, which does not lift it.
    const std::string scope = ReadSmallFile("/proc/sys/kernel/yama/ptrace_scope");
    if (!scope.empty() && scope[0] == '3')
        return "the kernel's Yama ptrace_scope is 3: no process may trace another until the machine restarts";
    if (!scope.empty() && scope[0] != '0' && !mayTraceAnyone)
        return "the kernel's Yama ptrace_scope is " + scope.substr(0, 1) +
               " and this process lacks CAP_SYS_PTRACE (run it as root, or set kernel.yama.ptrace_scope to 0)";
    return "the kernel does not let this process trace " + process + " (it may not be dumpable)";
}

bool TTracedProcess::Seize(pid_t tid, TThreadRecord& record)
{
    // Seizing alone does not stop a thread; the interrupt asks for the stop and the wait below
    // confirms it. If the interrupt fails, the thread is detached so that it does not stay traced.
    if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) return false;
    if (ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) {
        ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
        return false;
    }
    for (;;) {
        int status = 0;
        // __WALL includes children made by clone, as a process's further threads are.
        const pid_t stopped = waitpid(tid, &status, __WALL);
        if (stopped < 0 && errno == EINTR) continue;
        if (stopped != tid || !WIFSTOPPED(status)) return false;  // the thread ended meanwhile
        // A signal on its way stops the thread first; it is passed on when
        // the thread is let go.
        if (status >> 16 == 0) record.PendingSignal = WSTOPSIG(status);
        break;
    }
    record.Tid = tid;
    record.Name = ThreadName(pid_, tid);
    user_regs_struct regs{};
    // A thread whose registers cannot be read is still held and recorded, with HaveRegisters
    // false.
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) == 0) {
        record.Registers = FromPtrace(regs);
        record.HaveRegisters = true;
    }
    return true;
}

bool TTracedProcess::Attach(std::string& error, pid_t knownThread)
{
    std::vector<pid_t> tried;
    int firstError = 0;
    // A thread still running can start others between the listing and its own stop, so the list is
    // read again after each pass that seized something.
    for (bool seizedMore = true; seizedMore;) {
        seizedMore = false;
        std::vector<pid_t> tids = ListThreads(pid_);
        if (tids.empty()) {
            // No list to go by: the threads the caller knows of, when the
            // kernel confirms they belong to the process.
            tids.push_back(pid_);
            // Signal 0 delivers nothing; the call only checks that the thread exists within this
            // process.
            if (knownThread > 0 && knownThread != pid_ && syscall(SYS_tgkill, pid_, knownThread, 0) == 0)
                tids.push_back(knownThread);
        }
        for (pid_t tid : tids) {
            // Covers seized and failed threads alike: seizing one already held would fail and be
            // noted as an error.
            if (std::find(tried.begin(), tried.end(), tid) != tried.end()) continue;
            tried.push_back(tid);
            TThreadRecord record;
            errno = 0;
            if (Seize(tid, record)) {
                threads_.push_back(record);
                attached_ = true;
                seizedMore = true;
            } else if (!firstError) {
                // Seize can fail without setting errno when the thread ends during the wait, and
                // that counts as a missing thread.
                firstError = errno ? errno : ESRCH;
            }
        }
    }
    std::sort(threads_.begin(), threads_.end(), [](const auto& a, const auto& b) { return a.Tid < b.Tid; });
    // Read after the stops, so the stopped threads cannot change their mappings behind it.
    ReadMappings();
    if (threads_.empty()) error = WhyNoTrace(pid_, firstError ? firstError : ESRCH);
    return !threads_.empty();
}

void TTracedProcess::Detach()
{
    if (!attached_) return;
    // Cleared first, so a second call, such as the destructor's, does nothing.
    attached_ = false;
    // The last argument of a detach is the signal to deliver: one caught in Seize reaches its
    // thread now, and 0 delivers none.
    for (const TThreadRecord& thread : threads_)
        ptrace(PTRACE_DETACH, thread.Tid, nullptr, reinterpret_cast<void*>(intptr_t(thread.PendingSignal)));
}

void TTracedProcess::ReadMappings()
{
    mappings_ = ParseMemoryMap(ReadSmallFile("/proc/" + std::to_string(pid_) + "/maps"));
}

size_t TTracedProcess::ReadMemory(uint64_t address, void* buffer, size_t size) const
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t done = 0;
    while (done < size) {
        // Up to the end of a page at a time: a hole further on does not
        // spoil what lies before it. The range ends at the top of the
        // address space.
        if (address + done < address) break;
        const uint64_t at = address + done;
        // With 4096-byte pages, address 0x1F00 and size 0x300, the chunks are 0x100 and 0x200
        // bytes. If the page at 0x2000 is unmapped, the result is 0x100.
        const size_t chunk = size_t(std::min<uint64_t>(size - done, page - at % page));
        iovec local{static_cast<char*>(buffer) + done, chunk};
        iovec remote{reinterpret_cast<void*>(uintptr_t(at)), chunk};
        // A chunk read only in part ends the copy and is not counted, so the result covers whole
        // chunks.
        if (process_vm_readv(pid_, &local, 1, &remote, 1, 0) != ssize_t(chunk)) break;
        done += chunk;
    }
    return done;
}
