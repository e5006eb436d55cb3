// Allocation-heavy work on the system's own objects: making and freeing
// styles, filling and clearing object lists, creating and destroying the
// test window (headless). Built the way of build 3.2 (mimalloc as the
// process allocator) and of build 3.3 (glibc's allocator), each in both
// flavours; bench/alloc.py runs them side by side.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/BenchpadMain.h"
#include "framework/Lister.h"
#include "platform/Classes.h"
#include "styles/kStyles.h"
#include "tests/support/HeadlessWidgetSet.h"
#if BP_PROCESS_ALLOCATOR
#include "packs/memory/MemoryManager.h"
#endif

namespace {

void BM_Styles(benchmark::State& state)
{
    kStylesInitialization();
    std::vector<TkStyle*> styles(size_t(state.range(0)));
    for (auto _ : state) {
        for (TkStyle*& style : styles) style = new TkStyle("style", 1);
        for (TkStyle* style : styles) delete style;
    }
    kStylesFinalization();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Styles)->Arg(1000);

void BM_ObjectList(benchmark::State& state)
{
    pList list;
    for (auto _ : state) {
        for (int64_t i = 0; i < state.range(0); ++i) {
            auto* strings = new TStringList;
            strings->Add("item");
            list.Add(strings);
        }
        list.Clear();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjectList)->Arg(1000);

void BM_Forms(benchmark::State& state)
{
    THeadlessPlatform platform;
    StdCtrlsInitialization();
    cxTextEditInitialization();
    for (auto _ : state) {
        TForm1* form = nullptr;
        Application->CreateForm(form);
        benchmark::DoNotOptimize(form);
        delete form;
    }
    cxTextEditFinalization();
    StdCtrlsFinalization();
}
BENCHMARK(BM_Forms);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#if BP_PROCESS_ALLOCATOR
    // As the programs end: nothing to report without a debugger.
    MemoryManagerFinalization();
#endif
    return 0;
}
