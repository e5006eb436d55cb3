#include "packs/crashreport/ThreadHooks.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "packs/crashreport/StandAside.h"

namespace {

// --- Throw sites -----------------------------------------------------------------

constexpr int kThrowsKept = 8;
thread_local TThrowRecord throws[kThrowsKept];
thread_local unsigned nextThrow = 0;

struct TBacktrace {
    TThrowRecord* Record;
    int Skip;
};

_Unwind_Reason_Code CollectFrame(struct _Unwind_Context* context, void* arg)
{
    auto* trace = static_cast<TBacktrace*>(arg);
    if (trace->Skip > 0) {
        --trace->Skip;
        return _URC_NO_REASON;
    }
    if (trace->Record->Depth >= kThrowStackDepth) return _URC_END_OF_STACK;
    const uintptr_t ip = _Unwind_GetIP(context);
    if (ip == 0) return _URC_END_OF_STACK;
    trace->Record->Frames[trace->Record->Depth++] = ip;
    return _URC_NO_REASON;
}

// As the compiler declares it for throw expressions.
using TThrowFunction = void (*)(void*, void*, void (*)(void*));
using TCreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

template <class F>
F NextDefinition(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// --- Alternate signal stacks --------------------------------------------------------

std::atomic<bool> threadHooksStarted{false};

size_t AlternateStackSize()
{
    const long minimum = sysconf(_SC_SIGSTKSZ);
    return size_t(minimum > 65536 ? minimum : 65536);
}

// The calling thread's alternate stack: mapped below a guard page when the
// thread gets it, unmapped when the thread ends.
class TAlternateStack {
public:
    bool Map()
    {
        if (base_) return true;
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        size_ = AlternateStackSize();
        void* memory = mmap(nullptr, size_ + page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED) return false;
        char* usable = static_cast<char*>(memory) + page;
        if (mprotect(usable, size_, PROT_READ | PROT_WRITE) != 0) {
            munmap(memory, size_ + page);
            return false;
        }
        stack_t stack{};
        stack.ss_sp = usable;
        stack.ss_size = size_;
        if (sigaltstack(&stack, nullptr) != 0) {
            munmap(memory, size_ + page);
            return false;
        }
        base_ = memory;
        return true;
    }
    ~TAlternateStack()
    {
        if (!base_) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(base_, size_ + size_t(sysconf(_SC_PAGESIZE)));
    }

private:
    void* base_ = nullptr;
    size_t size_ = 0;
};

thread_local TAlternateStack alternateStack;

struct TThreadStart {
    void* (*Routine)(void*);
    void* Argument;
};

void* StartWithAlternateStack(void* raw)
{
    const TThreadStart start = *static_cast<TThreadStart*>(raw);
    std::free(raw);
    EnsureAlternateSignalStack();
    return start.Routine(start.Argument);
}

}  // namespace

bool EnsureAlternateSignalStack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return true;
    return alternateStack.Map();
}

void StartThreadHooks()
{
    threadHooksStarted = true;
    EnsureAlternateSignalStack();
    // The unwinder loads on first use; it must not have to while a throw is
    // being recorded under memory pressure.
    TThrowRecord warmUp{};
    TBacktrace trace{&warmUp, 0};
    _Unwind_Backtrace(CollectFrame, &trace);
}

const TThrowRecord* FindThrow(const void* object, const std::type_info* type)
{
    for (int age = 0; age < kThrowsKept; ++age) {
        const TThrowRecord& record = throws[(nextThrow - 1 - unsigned(age)) % kThrowsKept];
        if (record.Depth == 0) continue;
        if (object ? record.Object == object : (type && record.Type && *record.Type == *type)) return &record;
    }
    return nullptr;
}

#if !BP_CRASHREPORT_STANDS_ASIDE
// Every throw of the process, the C++ library's and the toolkit's included,
// comes through here first: the program's definition comes before the C++
// library's in the dynamic linker's search.
extern "C" void __cxa_throw(void* object, void* type, void (*destructor)(void*))
{
    TThrowRecord& record = throws[nextThrow++ % kThrowsKept];
    record.Object = object;
    record.Type = static_cast<const std::type_info*>(type);
    record.Depth = 0;
    TBacktrace trace{&record, 1};  // not this frame: the throw site onwards
    _Unwind_Backtrace(CollectFrame, &trace);
    static const TThrowFunction next = NextDefinition<TThrowFunction>("__cxa_throw");
    if (!next) std::abort();
    next(object, type, destructor);
    __builtin_unreachable();
}

// Threads of the program, the toolkit's included, start here once the
// reporter is installed, and get an alternate signal stack first.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument)
{
    static const TCreateFunction next = NextDefinition<TCreateFunction>("pthread_create");
    if (!next) return EAGAIN;
    if (!threadHooksStarted) return next(thread, attributes, routine, argument);
    auto* start = static_cast<TThreadStart*>(std::malloc(sizeof(TThreadStart)));
    if (!start) return EAGAIN;
    *start = {routine, argument};
    const int result = next(thread, attributes, StartWithAlternateStack, start);
    if (result != 0) std::free(start);
    return result;
}
#endif
