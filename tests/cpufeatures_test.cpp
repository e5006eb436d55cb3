// Processor feature detection against what the kernel and the C library say
// of the same processor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "packs/cpu/CpuFeatures.h"

namespace {

// Runs the detection and compares its results with an outside source: the flags line of
// /proc/cpuinfo for the feature names, sysconf for the cache sizes. Each test calls
// CpuFeaturesInitialization itself, so neither depends on the other having run first. Where the
// outside source says nothing, the test is skipped instead of failed.
TEST(CpuFeatures, AgreeWithWhatTheKernelSaysTheProcessorOffers)
{
    CpuFeaturesInitialization();
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, flags;
    while (std::getline(cpuinfo, line))
        if (line.rfind("flags", 0) == 0) {
            // A space at both ends lets each flag be searched as a whole word: " avx " is not
            // found inside " avx2 ", and the last flag of the line is not missed.
            flags = " " + line.substr(line.find(':') + 1) + " ";
            break;
        }
    if (flags.empty()) GTEST_SKIP() << "no processor flags in /proc/cpuinfo";
    const std::pair<const char*, const char*> names[] = {
        {"SSE2", "sse2"}, {"SSE4.2", "sse4_2"}, {"POPCNT", "popcnt"}, {"AVX", "avx"},  {"AVX2", "avx2"},
        {"BMI1", "bmi1"}, {"BMI2", "bmi2"},     {"ERMS", "erms"},     {"FMA", "fma"},  {"AVX512F", "avx512f"},
    };
    const auto& detected = CpuFeatureNames();
    for (const auto& [ours, kernels] : names) {
        const bool offered = flags.find(" " + std::string(kernels) + " ") != std::string::npos;
        const bool found = std::find(detected.begin(), detected.end(), ours) != detected.end();
        EXPECT_EQ(found, offered) << ours;
    }
}

TEST(CpuFeatures, CacheSizesAgreeWithTheCLibrary)
{
    CpuFeaturesInitialization();
    const TCpuCacheSizes& caches = CpuCacheSizes();
    const std::pair<uint64_t, long> levels[] = {
        {caches.L1Data, sysconf(_SC_LEVEL1_DCACHE_SIZE)},
        {caches.L1Instruction, sysconf(_SC_LEVEL1_ICACHE_SIZE)},
        {caches.L2, sysconf(_SC_LEVEL2_CACHE_SIZE)},
        {caches.L3, sysconf(_SC_LEVEL3_CACHE_SIZE)},
    };
    int known = 0;
    for (const auto& [ours, library] : levels) {
        // sysconf gives 0 or -1 for a level it does not know, which says nothing against the
        // detected size.
        if (library <= 0) continue;
        ++known;
        EXPECT_EQ(ours, uint64_t(library));
    }
    if (known == 0) GTEST_SKIP() << "the C library knows no cache sizes here";
    EXPECT_NE(CpuSummary().find("L1d "), std::string::npos) << CpuSummary();
}

}  // namespace
