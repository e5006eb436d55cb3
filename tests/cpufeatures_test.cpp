// Processor feature detection against what the kernel says of the same
// processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "packs/cpu/CpuFeatures.h"

namespace {

TEST(CpuFeatures, AgreeWithWhatTheKernelSaysTheProcessorOffers)
{
    CpuFeaturesInitialization();
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, flags;
    while (std::getline(cpuinfo, line))
        if (line.rfind("flags", 0) == 0) {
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

// The kernel reads the same processor descriptions (leaf 4, or 0x8000001D on
// AMD) and lists one cache per folder of /sys/devices/system/cpu/cpu0/cache.
// The C library is no referee: on some AMD processors and hypervisors it
// takes the L3 size from the legacy leaf and reports a multiple of it.
TEST(CpuFeatures, CacheSizesAgreeWithTheKernel)
{
    CpuFeaturesInitialization();
    const TCpuCacheSizes& caches = CpuCacheSizes();
    const std::filesystem::path cacheFolder = "/sys/devices/system/cpu/cpu0/cache";
    int compared = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(cacheFolder, error)) {
        if (entry.path().filename().string().rfind("index", 0) != 0) continue;
        const auto read = [&](const char* name) {
            std::ifstream file(entry.path() / name);
            std::string value;
            std::getline(file, value);
            return value;
        };
        const std::string level = read("level"), type = read("type"), size = read("size");
        if (size.empty() || size.back() != 'K') continue;
        const uint64_t kernels = std::stoull(size.substr(0, size.size() - 1)) * 1024;
        const uint64_t* ours = level == "1" && type == "Data"          ? &caches.L1Data
                               : level == "1" && type == "Instruction" ? &caches.L1Instruction
                               : level == "2"                          ? &caches.L2
                               : level == "3"                          ? &caches.L3
                                                                       : nullptr;
        if (!ours) continue;
        ++compared;
        EXPECT_EQ(*ours, kernels) << "level " << level << " " << type;
    }
    if (compared == 0) GTEST_SKIP() << "the kernel lists no caches in " << cacheFolder;
    EXPECT_NE(CpuSummary().find("L1d "), std::string::npos) << CpuSummary();
}

}  // namespace
