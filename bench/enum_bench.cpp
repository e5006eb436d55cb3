// GetEnumValue for full names, names completed with the prefix, and misses.
#include <benchmark/benchmark.h>

#include "Controls.h"
#include "TypInfo.h"

namespace {
using ::TypeInfoOf;
BP_ENUM(TkStyleType, stFont, stFontStyles, stColors, stScint)

void Lookup(benchmark::State& state, const char* name)
{
    const TTypeInfo& type = TypeInfoOf(TkStyleType{});
    for (auto _ : state) benchmark::DoNotOptimize(GetEnumValue(type, name));
}
}  // namespace

BENCHMARK_CAPTURE(Lookup, full_name, "stScint");
BENCHMARK_CAPTURE(Lookup, full_name_other_case, "STSCINT");
BENCHMARK_CAPTURE(Lookup, completed, "Scint");
BENCHMARK_CAPTURE(Lookup, miss, "Bogus");
BENCHMARK_CAPTURE(Lookup, anchors_completed, "Right");
