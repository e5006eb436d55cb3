#include "packs/memory/MemoryManager.h"

#include <cxxabi.h>
#include <link.h>
#include <mimalloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <typeinfo>

#include "base/System.h"
#include "base/Windows.h"

namespace {

// The program's own loaded segments: every virtual table and type_info of
// the class library lies in them (the class library is linked statically).
struct TSegment {
    uintptr_t Begin, End;
};
constexpr int kMaxSegments = 16;
struct TProgramImage {
    TSegment Segments[kMaxSegments];
    int Count = 0;

    bool Holds(const void* p, size_t size) const
    {
        const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
        for (int i = 0; i < Count; ++i)
            if (begin >= Segments[i].Begin && begin <= Segments[i].End && size <= Segments[i].End - begin)
                return true;
        return false;
    }
};

TProgramImage ProgramImage()
{
    TProgramImage image;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto& image = *static_cast<TProgramImage*>(data);
            for (int i = 0; i < info->dlpi_phnum && image.Count < kMaxSegments; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type != PT_LOAD) continue;
                const uintptr_t begin = info->dlpi_addr + header.p_vaddr;
                image.Segments[image.Count++] = {begin, begin + header.p_memsz};
            }
            return 1;  // the program comes first; the libraries do not matter
        },
        &image);
    return image;
}

// A block whose first word points into the program: perhaps an object, its
// virtual table pointer first.
struct TCandidate {
    const void* Block;
    size_t Size;
};

struct TWalk {
    const TProgramImage* Image;
    TCandidate* Candidates;
    size_t Capacity;
    size_t Count = 0;
    size_t Blocks = 0;
};

// Called for every allocated block; allocates nothing, as the heap must not
// change while it is walked.
bool VisitBlock(const mi_heap_t*, const mi_heap_area_t*, void* block, size_t blockSize, void* data)
{
    auto& walk = *static_cast<TWalk*>(data);
    if (!block) return true;  // the area itself
    ++walk.Blocks;
    if (blockSize < sizeof(void*)) return true;
    const void* first = *static_cast<const void* const*>(block);
    if (!walk.Image->Holds(static_cast<const char*>(first) - sizeof(void*), 2 * sizeof(void*))) return true;
    if (walk.Count < walk.Capacity) walk.Candidates[walk.Count++] = {block, mi_usable_size(block)};
    return true;
}

struct TTwoBases {
    virtual ~TTwoBases() = default;
};
struct TOtherBase {
    virtual ~TOtherBase() = default;
};
struct TBothBases : TTwoBases, TOtherBase {};

const void* VirtualTableOf(const std::type_info& type) { return *reinterpret_cast<const void* const*>(&type); }

// Recognises TObject's descendants by their type_info, which the virtual
// table points to just before its first entry. Everything read lies in the
// program's image; a type_info is only followed once its own virtual table
// is one of the three the C++ library gives class types.
class TObjectRecognizer {
public:
    explicit TObjectRecognizer(const TProgramImage& image)
        : image_(image),
          plainClass_(VirtualTableOf(typeid(TObject))),
          singleBase_(VirtualTableOf(typeid(TComponentLike))),
          multipleBases_(VirtualTableOf(typeid(TBothBases)))
    {
    }

    // The class of the object at `block`, or null when it is no TObject.
    const std::type_info* ClassOf(const void* block)
    {
        const void* const* vtable = *static_cast<const void* const* const*>(block);
        const auto* type = static_cast<const std::type_info*>(vtable[-1]);
        const auto known = verdicts_.find(type);
        if (known != verdicts_.end()) return known->second ? type : nullptr;
        const bool object = IsClassType(type) && DerivesFromTObject(static_cast<const abi::__class_type_info*>(type));
        verdicts_.emplace(type, object);
        return object ? type : nullptr;
    }

private:
    struct TComponentLike : TObject {};

    bool IsClassType(const std::type_info* type) const
    {
        if (!image_.Holds(type, sizeof(abi::__si_class_type_info))) return false;
        const void* table = VirtualTableOf(*type);
        return table == plainClass_ || table == singleBase_ || table == multipleBases_;
    }

    bool DerivesFromTObject(const abi::__class_type_info* type, int depth = 0) const
    {
        if (*type == typeid(TObject)) return true;
        if (depth > 64) return false;
        const void* table = VirtualTableOf(*type);
        if (table == singleBase_) {
            const auto* base = static_cast<const abi::__si_class_type_info*>(type)->__base_type;
            return IsClassType(base) && DerivesFromTObject(base, depth + 1);
        }
        if (table == multipleBases_) {
            const auto* derived = static_cast<const abi::__vmi_class_type_info*>(type);
            const unsigned count = derived->__base_count;
            if (count == 0 || count > 64 ||
                !image_.Holds(derived, sizeof(*derived) + (count - 1) * sizeof(abi::__base_class_type_info)))
                return false;
            for (unsigned i = 0; i < count; ++i) {
                const auto* base = derived->__base_info[i].__base_type;
                if (IsClassType(base) && DerivesFromTObject(base, depth + 1)) return true;
            }
        }
        return false;
    }

    const TProgramImage& image_;
    const void* plainClass_;
    const void* singleBase_;
    const void* multipleBases_;
    std::map<const std::type_info*, bool> verdicts_;
};

std::string Demangled(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                      &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::string Plural(size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::vector<TLiveObjects> LiveObjects()
{
    const TProgramImage image = ProgramImage();
    mi_heap_t* heap = mi_heap_get_backing();
    // Count first, then walk again into room made beforehand: the walk
    // itself must not allocate. Blocks allocated in between are not ours.
    TWalk counting{&image, nullptr, 0};
    mi_heap_visit_blocks(heap, true, VisitBlock, &counting);
    std::vector<TCandidate> candidates(counting.Blocks + 64);
    TWalk walk{&image, candidates.data(), candidates.size()};
    mi_heap_visit_blocks(heap, true, VisitBlock, &walk);
    candidates.resize(walk.Count);

    TObjectRecognizer recognizer(image);
    std::map<std::string, TLiveObjects> byClass;
    for (const TCandidate& candidate : candidates) {
        const std::type_info* type = recognizer.ClassOf(candidate.Block);
        if (!type) continue;
        TLiveObjects& entry = byClass[Demangled(*type)];
        ++entry.Count;
        entry.Bytes += candidate.Size;
    }
    std::vector<TLiveObjects> result;
    for (auto& [name, entry] : byClass) {
        entry.ClassName = name;
        result.push_back(std::move(entry));
    }
    return result;
}

std::string LeakReportText(const std::vector<TLiveObjects>& leaks)
{
    std::string text = "This application has leaked memory. The objects still allocated are:\n\n";
    size_t count = 0, bytes = 0;
    for (const TLiveObjects& leak : leaks) {
        text += leak.ClassName + ": " + Plural(leak.Count, "object", "objects") + ", " +
                Plural(leak.Bytes, "byte", "bytes") + "\n";
        count += leak.Count;
        bytes += leak.Bytes;
    }
    return text + "\nTotal: " + Plural(count, "object", "objects") + ", " + Plural(bytes, "byte", "bytes") +
           " still allocated.";
}

bool DebuggerPresent()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    return false;
}

void MemoryManagerFinalization()
{
    if (!DebuggerPresent()) return;
    const std::vector<TLiveObjects> leaks = LiveObjects();
    if (leaks.empty()) return;
    MessageBoxA(0, LeakReportText(leaks).c_str(), "Memory Leak Detected", MB_OK);
}
