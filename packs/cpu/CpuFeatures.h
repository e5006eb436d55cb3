// Processor feature detection: what the processor and the operating system
// let the program use, and the processor's cache sizes, found once at
// start-up (a unit of the builds that tune themselves to the processor; the
// crash report's hardware list reads it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Detects the features; later calls change nothing.
void CpuFeaturesInitialization();

// The detected features by their usual names ("SSE2", "AVX2", "BMI2"...),
// in a fixed order; empty before the initialisation and on processors the
// detection does not know.
const std::vector<std::string>& CpuFeatureNames();

// Cache sizes in bytes, as the processor describes its caches; 0 where it
// does not say (and before the initialisation).
struct TCpuCacheSizes {
    uint64_t L1Data = 0;
    uint64_t L1Instruction = 0;
    uint64_t L2 = 0;
    uint64_t L3 = 0;
};
const TCpuCacheSizes& CpuCacheSizes();

// One line for a report: the features, then the cache sizes
// ("SSE SSE2 ... AVX2; L1d 48 KiB, L1i 32 KiB, L2 1 MiB, L3 32 MiB").
std::string CpuSummary();
