// Reading form resources, headless: the test window's, and forms of many
// labels read and freed, and turned into a language file template, where
// the time per component should not grow with the form.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/BenchpadMain.h"
#include "framework/LanguageTemplate.h"
#include "platform/Resources.h"
#include "tests/support/HeadlessWidgetSet.h"

namespace {

void BM_ReadTestWindow(benchmark::State& state)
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

// A form of `count` labels, each with a place and a caption, as a designer
// would leave them.
std::vector<uint8_t> LabelsForm(int count)
{
    TFormOutput out;
    out.WriteSignature();
    out.WriteComponentHeader({0, {}, "TForm", "Labels"});
    out.WritePropName("Caption");
    out.WriteString("Labels");
    out.WriteListEnd();
    for (int i = 0; i < count; ++i) {
        out.WriteComponentHeader({0, {}, "TLabel", "Label" + std::to_string(i)});
        out.WritePropName("Left");
        out.WriteInteger(8 + i % 50 * 20);
        out.WritePropName("Top");
        out.WriteInteger(8 + i / 50 * 20);
        out.WritePropName("Caption");
        out.WriteString("Text " + std::to_string(i));
        out.WriteListEnd();
        out.WriteListEnd();
    }
    out.WriteListEnd();
    return {out.Bytes().begin(), out.Bytes().end()};
}

// Reading the form into a new form object and freeing it; items are labels.
void BM_ReadAndFreeLabels(benchmark::State& state)
{
    THeadlessPlatform platform;
    StdCtrlsInitialization();
    const int count = int(state.range(0));
    const std::vector<uint8_t> stream = LabelsForm(count);
    for (auto _ : state) {
        auto* form = new TForm(nullptr);
        ReadComponentResource(*form, stream.data(), stream.size());
        benchmark::DoNotOptimize(form);
        delete form;
    }
    state.SetItemsProcessed(state.iterations() * count);
    StdCtrlsFinalization();
}
BENCHMARK(BM_ReadAndFreeLabels)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The language file template (bpres lng) of that form.
void BM_LanguageTemplateOfLabels(benchmark::State& state)
{
    StdCtrlsInitialization();
    const int count = int(state.range(0));
    const std::vector<uint8_t> stream = LabelsForm(count);
    const std::vector<TResource> resources{{"RCDATA", "TLABELS", stream.data(), stream.size()}};
    for (auto _ : state) benchmark::DoNotOptimize(LanguageFileTemplate(resources));
    state.SetItemsProcessed(state.iterations() * count);
    StdCtrlsFinalization();
}
BENCHMARK(BM_LanguageTemplateOfLabels)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
