// Processor feature detection against what the kernel says of the same
// processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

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
    ASSERT_FALSE(flags.empty()) << "this test compares with the processor flags /proc/cpuinfo lists, and it lists none";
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
// AMD) and lists one cache per folder of /sys/devices/system/cpu/cpuN/cache.
// The C library is no referee: on some AMD processors and hypervisors it
// takes the L3 size from the legacy leaf and reports a multiple of it.
// Where cores differ (performance and efficient cores), the detection
// describes the core it ran on: its sizes are one of the cores' sizes.
TEST(CpuFeatures, CacheSizesAgreeWithTheKernel)
{
    CpuFeaturesInitialization();
    const TCpuCacheSizes& caches = CpuCacheSizes();
    const std::filesystem::path cpus = "/sys/devices/system/cpu";
    const struct {
        const char* Level;
        const char* Type;  // null: any
        const uint64_t* Ours;
    } kinds[] = {
        {"1", "Data", &caches.L1Data},
        {"1", "Instruction", &caches.L1Instruction},
        {"2", nullptr, &caches.L2},
        {"3", nullptr, &caches.L3},
    };
    std::map<const uint64_t*, std::set<uint64_t>> kernels;
    std::error_code error;
    for (const auto& cpu : std::filesystem::directory_iterator(cpus, error)) {
        const std::string name = cpu.path().filename().string();
        if (name.size() < 4 || name.rfind("cpu", 0) != 0 ||
            !std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::error_code noCaches;
        for (const auto& entry : std::filesystem::directory_iterator(cpu.path() / "cache", noCaches)) {
            if (entry.path().filename().string().rfind("index", 0) != 0) continue;
            const auto read = [&](const char* file) {
                std::ifstream in(entry.path() / file);
                std::string value;
                std::getline(in, value);
                return value;
            };
            const std::string level = read("level"), type = read("type"), size = read("size");
            if (size.size() < 2 || size.back() != 'K' || size.size() > 10) continue;
            const uint64_t bytes = std::stoull(size.substr(0, size.size() - 1)) * 1024;
            for (const auto& kind : kinds)
                if (level == kind.Level && (!kind.Type || type == kind.Type)) kernels[kind.Ours].insert(bytes);
        }
    }
    ASSERT_FALSE(kernels.empty()) << "this test compares with the caches the kernel lists in " << cpus.string()
                                  << "/cpuN/cache, and it lists none here";
    for (const auto& kind : kinds) {
        const auto listed = kernels.find(kind.Ours);
        if (listed == kernels.end()) continue;
        EXPECT_TRUE(listed->second.count(*kind.Ours))
            << "level " << kind.Level << " " << (kind.Type ? kind.Type : "Unified") << ": " << *kind.Ours
            << " bytes, the kernel lists " << ::testing::PrintToString(listed->second);
    }
    EXPECT_NE(CpuSummary().find("L1d "), std::string::npos) << CpuSummary();
}

}  // namespace
