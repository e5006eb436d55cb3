// GetEnumValue for full names, names completed with the prefix, and misses.
#include <benchmark/benchmark.h>

#include "platform/Controls.h"
#include "typeinfo/TypInfo.h"

namespace {
using ::TypeInfoOf;
BP_ENUM(TkStyleType, stFont, stFontStyles, stColors, stScint)

void Lookup(benchmark::State& state, const TTypeInfo* type, const char* name)
{
    // The type info arrives as an argument, fetched before the loop, so only the lookup is timed.
    for (auto _ : state) benchmark::DoNotOptimize(GetEnumValue(*type, name));
}
}  // namespace

BENCHMARK_CAPTURE(Lookup, full_name, &TypeInfoOf(TkStyleType{}), "stScint");
BENCHMARK_CAPTURE(Lookup, full_name_other_case, &TypeInfoOf(TkStyleType{}), "STSCINT");
// No value is called Scint; with the prefix st it becomes stScint.
BENCHMARK_CAPTURE(Lookup, completed, &TypeInfoOf(TkStyleType{}), "Scint");
// Matches neither as it stands nor as stBogus.
BENCHMARK_CAPTURE(Lookup, miss, &TypeInfoOf(TkStyleType{}), "Bogus");
BENCHMARK_CAPTURE(Lookup, anchor_completed, &TypeInfoOf(TAnchorKind{}), "Right");
