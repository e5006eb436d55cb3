// The style model: the change broadcast over many windows with and without
// notices of other styles pending, making and freeing many styles, and
// reading effective values through a chain of parents.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "styles/kStyleSample.h"
#include "styles/kStyles.h"

namespace {

// The unit up and down around one benchmark, queue emptied on the way out.
class TStylesUnit {
public:
    TStylesUnit() { kStylesInitialization(); }
    ~TStylesUnit()
    {
        while (PeekMessageA(nullptr, 0, 0, 0, PM_REMOVE)) {
        }
        kStylesFinalization();
    }
};

// Arguments: registered windows, notices of other styles pending per window.
// Every window also holds the notice of the previous round for the style
// broadcast, as it would between two changes.
void BM_Broadcast(benchmark::State& state)
{
    TStylesUnit unit;
    const int windowCount = int(state.range(0));
    const int pendingCount = int(state.range(1));
    std::vector<std::unique_ptr<TkStyleSample>> windows;
    for (int i = 0; i < windowCount; ++i) {
        windows.push_back(std::make_unique<TkStyleSample>(nullptr));
        windows.back()->Handle();
    }
    std::vector<TkStyle*> others;
    for (int i = 0; i < 10; ++i) others.push_back(new TkStyle("other", i));
    auto* changed = new TkStyle("changed", 1);
    while (PeekMessageA(nullptr, 0, 0, 0, PM_REMOVE)) {
    }
    for (auto& window : windows)
        for (int i = 0; i < pendingCount; ++i)
            PostMessageA(window->Handle(), WM_KSTYLECHANGED, 0, reinterpret_cast<LPARAM>(others[size_t(i) % 10]));

    for (auto _ : state) BroadcastStyleChange(*changed);
    state.counters["queue"] = PendingMessageCount();
}
BENCHMARK(BM_Broadcast)
    ->ArgsProduct({{10, 100}, {0, 100}})
    ->Args({1000, 100})
    ->Args({1000, 1000})
    ->ArgNames({"windows", "pending"})
    ->Unit(benchmark::kMicrosecond);

void BM_CreateAndFreeStyles(benchmark::State& state)
{
    TStylesUnit unit;
    const auto count = size_t(state.range(0));
    std::vector<TkStyle*> styles(count);
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) styles[i] = new TkStyle("s", 1);
        for (TkStyle* style : styles) delete style;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(BM_CreateAndFreeStyles)->Arg(100000)->Unit(benchmark::kMillisecond);

// Effective colours, font name and size of the tenth descendant of a root
// that alone holds values.
void BM_ReadThroughParents(benchmark::State& state)
{
    TStylesUnit unit;
    TkStyle* style = new TkStyle("root", 32);
    for (int i = 0; i < 10; ++i) style = new TkStyle("child", 1, style);
    for (auto _ : state) {
        benchmark::DoNotOptimize(style->BackColor());
        benchmark::DoNotOptimize(style->ForeColor());
        benchmark::DoNotOptimize(style->FontName());
        benchmark::DoNotOptimize(style->FontSize());
    }
}
BENCHMARK(BM_ReadThroughParents);

}  // namespace
