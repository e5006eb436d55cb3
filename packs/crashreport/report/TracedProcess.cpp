#include "packs/crashreport/report/TracedProcess.h"

#include <dirent.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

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
    const uint64_t values[23] = {r.r8,  r.r9,  r.r10, r.r11, r.r12, r.r13,    r.r14, r.r15,
                                 r.rdi, r.rsi, r.rbp, r.rbx, r.rdx, r.rax,    r.rcx, r.rsp,
                                 r.rip, r.eflags, r.cs | (r.gs << 16) | (r.fs << 32) | (r.ss << 48), 0, 0, 0, 0};
    std::copy(std::begin(values), std::end(values), regs.Values);
    return regs;
}

}  // namespace

uint64_t TCpuRegisters::Pc() const { return Values[16]; }
uint64_t TCpuRegisters::Sp() const { return Values[15]; }
uint64_t TCpuRegisters::Fp() const { return Values[10]; }

const char* RegisterName(size_t index) { return index < 23 ? kRegisterNames[index] : "?"; }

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

std::string ThreadName(pid_t pid, pid_t tid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return Printable(name);
}

pid_t TracerOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status) return -1;
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0) return pid_t(std::strtol(line.c_str() + 10, nullptr, 10));
    return -1;
}

bool TTracedProcess::Seize(pid_t tid, TThreadRecord& record)
{
    if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) return false;
    if (ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) {
        ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
        return false;
    }
    for (;;) {
        int status = 0;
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
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) == 0) {
        record.Registers = FromPtrace(regs);
        record.HaveRegisters = true;
    }
    return true;
}

bool TTracedProcess::Attach(std::string& error)
{
    std::vector<pid_t> tried;
    for (bool seizedMore = true; seizedMore;) {
        seizedMore = false;
        for (pid_t tid : ListThreads(pid_)) {
            if (std::find(tried.begin(), tried.end(), tid) != tried.end()) continue;
            tried.push_back(tid);
            TThreadRecord record;
            errno = 0;
            if (Seize(tid, record)) {
                threads_.push_back(record);
                seizedMore = true;
            } else if (threads_.empty() && error.empty()) {
                error = "cannot attach to thread " + std::to_string(tid) + ": " + std::strerror(errno);
            }
        }
    }
    std::sort(threads_.begin(), threads_.end(), [](const auto& a, const auto& b) { return a.Tid < b.Tid; });
    if (threads_.empty() && error.empty()) error = "process " + std::to_string(pid_) + " has no threads";
    return !threads_.empty();
}

void TTracedProcess::Detach()
{
    for (const TThreadRecord& thread : threads_)
        ptrace(PTRACE_DETACH, thread.Tid, nullptr, reinterpret_cast<void*>(intptr_t(thread.PendingSignal)));
    threads_.clear();
}

size_t TTracedProcess::ReadMemory(uint64_t address, void* buffer, size_t size) const
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t done = 0;
    while (done < size) {
        // Up to the end of a page at a time: a hole further on does not
        // spoil what lies before it.
        const uint64_t at = address + done;
        const size_t chunk = size_t(std::min<uint64_t>(size - done, page - at % page));
        iovec local{static_cast<char*>(buffer) + done, chunk};
        iovec remote{reinterpret_cast<void*>(uintptr_t(at)), chunk};
        if (process_vm_readv(pid_, &local, 1, &remote, 1, 0) != ssize_t(chunk)) break;
        done += chunk;
    }
    return done;
}
