// The process allocator of the builds tuned for allocation, and its leak
// report.
//
// mimalloc serves every allocation of the process: the program needs its
// shared library, so the dynamic linker binds malloc, free and operator new
// to it for the program and every library alike, before the first
// allocation (see packs/CMakeLists.txt). Nothing is counted while the
// program runs: at shutdown the report walks mimalloc's heap and recognises
// the class library's objects among the blocks still allocated by their
// virtual table, so tracking costs the program nothing until then.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Objects still alive, of one class.
struct TLiveObjects {
    std::string ClassName;
    size_t Count = 0;
    size_t Bytes = 0;  // the blocks they occupy
};

// The objects (TObject and its descendants) still allocated in this
// thread's heap, one entry per class, by class name.
std::vector<TLiveObjects> LiveObjects();

// The text of the leak report: one line per class, then the total.
std::string LeakReportText(const std::vector<TLiveObjects>& leaks);

// Whether a debugger traces the process (TracerPid in /proc/self/status).
bool DebuggerPresent();

// The memory manager finalises last of all units: when a debugger is
// attached and objects are still alive, it shows them in a message box
// captioned "Memory Leak Detected". Otherwise it ends silently.
void MemoryManagerFinalization();
