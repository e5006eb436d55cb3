// Reading the test window's resource into a form, headless.
#include <benchmark/benchmark.h>

#include "app/BenchpadMain.h"
#include "platform/Resources.h"
#include "tests/support/HeadlessWidgetSet.h"

static void BM_ReadTestWindow(benchmark::State& state)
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
BENCHMARK(BM_ReadTestWindow);
