// Processor feature detection: what the processor and the operating system
// let the program use, found once at start-up (a unit of the builds that
// tune themselves to the processor; the crash report's hardware list reads
// it).
#pragma once

#include <string>
#include <vector>

// Detects the features; later calls change nothing.
void CpuFeaturesInitialization();

// The detected features by their usual names ("SSE2", "AVX2", "BMI2"...),
// in a fixed order; empty before the initialisation and on processors the
// detection does not know.
const std::vector<std::string>& CpuFeatureNames();
