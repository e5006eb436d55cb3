/*
 * Asks the processor through CPUID for its instruction sets and cache sizes, and reads through
 * XGETBV which register states the operating system saves. The initialisation runs both detections
 * once and keeps the results in file-level variables, which the accessors return by reference and
 * the summary turns into text. No lock guards them, so the initialisation has to finish before
 * other threads read. On processors other than x86 both detections are empty and the results stay
 * at their defaults.
 */
#include "packs/cpu/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstring>

namespace {

std::vector<std::string> detected;
TCpuCacheSizes caches;
bool initialised = false;

#if defined(__x86_64__) || defined(__i386__)
struct TCpuidBit {
    const char* Name;
    unsigned Leaf;     // basic leaf; sub-leaf 0
    int Register;      // 0 EAX, 1 EBX, 2 ECX, 3 EDX
    unsigned Bit;
    int StateNeeded;   // 0 none, 1 the operating system saves AVX state, 2 AVX-512 state
};

// AVX2, for example, is leaf 7, EBX, bit 5, and needs the AVX state. The order of the entries is
// the order of the reported names.
constexpr TCpuidBit kBits[] = {
    {"SSE", 1, 3, 25, 0},        {"SSE2", 1, 3, 26, 0},       {"SSE3", 1, 2, 0, 0},
    {"SSSE3", 1, 2, 9, 0},       {"SSE4.1", 1, 2, 19, 0},     {"SSE4.2", 1, 2, 20, 0},
    {"POPCNT", 1, 2, 23, 0},     {"AES", 1, 2, 25, 0},        {"PCLMULQDQ", 1, 2, 1, 0},
    {"AVX", 1, 2, 28, 1},        {"F16C", 1, 2, 29, 1},       {"FMA", 1, 2, 12, 1},
    {"AVX2", 7, 1, 5, 1},        {"BMI1", 7, 1, 3, 0},        {"BMI2", 7, 1, 8, 0},
    {"ERMS", 7, 1, 9, 0},        {"SHA", 7, 1, 29, 0},        {"AVX512F", 7, 1, 16, 2},
    {"AVX512DQ", 7, 1, 17, 2},   {"AVX512CD", 7, 1, 28, 2},   {"AVX512BW", 7, 1, 30, 2},
    {"AVX512VL", 7, 1, 31, 2},   {"AVX512VBMI", 7, 2, 1, 2},
};

// Returns the XCR0 mask, or 0 when it cannot be read. The OSXSAVE bit has to be tested first,
// because XGETBV is an invalid instruction without it.
uint64_t EnabledStates()
{
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & (1u << 27))) return 0;  // no OSXSAVE
    uint32_t low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t(high) << 32) | low;
}

void DetectFeatures()
{
    const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
    const uint64_t states = EnabledStates();
    // All bits of a mask must be set: states of 0x7 allow AVX only, 0xE7 allows AVX-512 as well.
    const bool avxState = (states & 0x6) == 0x6;             // SSE and AVX registers
    const bool avx512State = avxState && (states & 0xE0) == 0xE0;  // opmask and upper ZMM
    for (const TCpuidBit& bit : kBits) {
        // A leaf above the maximum can return another leaf's data, which would be misread as
        // feature bits.
        if (bit.Leaf > maxLeaf) continue;
        unsigned regs[4] = {};
        __cpuid_count(bit.Leaf, 0, regs[0], regs[1], regs[2], regs[3]);
        if (!(regs[bit.Register] & (1u << bit.Bit))) continue;
        // The processor may have instructions whose registers the system does not save; executing
        // them would fault, so the feature is not listed.
        if ((bit.StateNeeded == 1 && !avxState) || (bit.StateNeeded == 2 && !avx512State)) continue;
        detected.emplace_back(bit.Name);
    }
}

// Intel describes its caches in leaf 4, AMD (with topology extensions) in
// leaf 0x8000001D, both in the same layout: one sub-leaf per cache until a
// cache of type 0.
bool ReadDeterministicCaches(unsigned leaf)
{
    bool any = false;
    // The bound ends the loop even if no cache of type 0 is ever reported.
    for (unsigned index = 0; index < 32; ++index) {
        unsigned eax, ebx, ecx, edx;
        __cpuid_count(leaf, index, eax, ebx, ecx, edx);
        const unsigned type = eax & 0x1F;  // 1 data, 2 instruction, 3 unified
        if (type == 0) break;
        const unsigned level = (eax >> 5) & 0x7;
        // Ways, partitions, line size and sets are each stored minus one. With 12 ways, 1
        // partition, 64-byte lines and 64 sets this gives 12 * 1 * 64 * 64 = 49152 bytes, or 48
        // KiB.
        const uint64_t size = uint64_t((ebx >> 22) + 1) * (((ebx >> 12) & 0x3FF) + 1) * ((ebx & 0xFFF) + 1) *
                              (uint64_t(ecx) + 1);
        if (level == 1 && type == 2) caches.L1Instruction = size;
        else if (level == 1) caches.L1Data = size;
        else if (level == 2) caches.L2 = size;
        else if (level == 3) caches.L3 = size;
        any = true;
    }
    return any;
}

void DetectCaches()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const unsigned maxLeaf = __get_cpuid(0, &eax, &ebx, &ecx, &edx) ? eax : 0;
    char vendor[13] = {};
    // The vendor text lies in EBX, EDX, ECX, in that order; the thirteenth byte stays zero and
    // ends it.
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    const bool amd = std::strcmp(vendor, "AuthenticAMD") == 0 || std::strcmp(vendor, "HygonGenuine") == 0;
    const unsigned maxExtended = __get_cpuid_max(0x80000000, nullptr);
    if (!amd) {
        if (maxLeaf >= 4) ReadDeterministicCaches(4);
        return;
    }
    bool topologyExtensions = false;
    if (maxExtended >= 0x80000001 && __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx))
        topologyExtensions = ecx & (1u << 22);
    // When this leaf lists no cache, the older leaves below are tried.
    if (topologyExtensions && maxExtended >= 0x8000001D && ReadDeterministicCaches(0x8000001D)) return;
    // Older AMD processors: sizes in KiB (L3 in units of 512 KiB).
    if (maxExtended >= 0x80000005 && __get_cpuid(0x80000005, &eax, &ebx, &ecx, &edx)) {
        caches.L1Data = uint64_t(ecx >> 24) * 1024;
        caches.L1Instruction = uint64_t(edx >> 24) * 1024;
    }
    if (maxExtended >= 0x80000006 && __get_cpuid(0x80000006, &eax, &ebx, &ecx, &edx)) {
        caches.L2 = uint64_t(ecx >> 16) * 1024;
        // A field of 64 gives 64 * 512 KiB = 32 MiB.
        caches.L3 = uint64_t(edx >> 18) * 512 * 1024;
    }
}
#else
void DetectFeatures() {}
void DetectCaches() {}
#endif

std::string FormatSize(uint64_t bytes)
{
    // Only whole MiB are shown as such: 1048576 becomes "1 MiB", 1310720 becomes "1280 KiB".
    if (bytes >= (uint64_t(1) << 20) && bytes % (uint64_t(1) << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes >> 10) + " KiB";
}

}  // namespace

void CpuFeaturesInitialization()
{
    // A second run would append every feature name again.
    if (initialised) return;
    initialised = true;
    DetectFeatures();
    DetectCaches();
}

const std::vector<std::string>& CpuFeatureNames() { return detected; }

const TCpuCacheSizes& CpuCacheSizes() { return caches; }

std::string CpuSummary()
{
    std::string summary;
    for (const std::string& name : detected) summary += (summary.empty() ? "" : " ") + name;
    const std::pair<const char*, uint64_t> levels[] = {
        {"L1d", caches.L1Data}, {"L1i", caches.L1Instruction}, {"L2", caches.L2}, {"L3", caches.L3}};
    std::string sizes;
    for (const auto& [name, size] : levels)
        if (size) sizes += (sizes.empty() ? "" : ", ") + std::string(name) + " " + FormatSize(size);
    if (!sizes.empty()) summary += (summary.empty() ? "" : "; ") + sizes;
    return summary;
}
