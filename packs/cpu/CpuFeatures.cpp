#include "packs/cpu/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstdint>

namespace {

bool initialised = false;

std::vector<std::string>& Detected()
{
    static std::vector<std::string> names;
    return names;
}

#if defined(__x86_64__) || defined(__i386__)
struct TCpuidBit {
    const char* Name;
    unsigned Leaf;     // basic leaf; sub-leaf 0
    int Register;      // 0 EAX, 1 EBX, 2 ECX, 3 EDX
    unsigned Bit;
    int StateNeeded;   // 0 none, 1 the operating system saves AVX state, 2 AVX-512 state
};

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

uint64_t EnabledStates()
{
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & (1u << 27))) return 0;  // no OSXSAVE
    uint32_t low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t(high) << 32) | low;
}

void Detect()
{
    const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
    const uint64_t states = EnabledStates();
    const bool avxState = (states & 0x6) == 0x6;             // SSE and AVX registers
    const bool avx512State = avxState && (states & 0xE0) == 0xE0;  // opmask and upper ZMM
    for (const TCpuidBit& bit : kBits) {
        if (bit.Leaf > maxLeaf) continue;
        unsigned regs[4] = {};
        __cpuid_count(bit.Leaf, 0, regs[0], regs[1], regs[2], regs[3]);
        if (!(regs[bit.Register] & (1u << bit.Bit))) continue;
        if ((bit.StateNeeded == 1 && !avxState) || (bit.StateNeeded == 2 && !avx512State)) continue;
        Detected().emplace_back(bit.Name);
    }
}
#else
void Detect() {}
#endif

}  // namespace

void CpuFeaturesInitialization()
{
    if (initialised) return;
    initialised = true;
    Detect();
}

const std::vector<std::string>& CpuFeatureNames() { return Detected(); }
