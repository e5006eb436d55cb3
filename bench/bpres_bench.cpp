// The form stream's text conversion both ways on the large generated form,
// in MB/s of the binary stream (decompile) and of the text (compile).
#include <benchmark/benchmark.h>

#include "base/FormText.h"
#include "bench/LargeForm.h"

namespace {

constexpr size_t kStreamSize = 8700000;

// Made on the first call and then kept, so both benchmarks work on the same bytes. Callers fetch
// it before their timed loop, which keeps the generator out of the figures.
const std::vector<uint8_t>& Stream()
{
    static const std::vector<uint8_t> stream = MakeLargeForm(kStreamSize);
    return stream;
}

const std::string& Text()
{
    static const std::string text = FormBinaryToText(Stream().data(), Stream().size());
    return text;
}

void BM_Decompile(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = Stream();
    for (auto _ : state) {
        // A new block in each pass, so the time includes allocating and releasing the text's
        // memory.
        TLargeBlock text;
        FormBinaryToText(stream.data(), stream.size(), text);
        benchmark::DoNotOptimize(text.Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    // Text() may run its own conversion here, but the timed loop is already over.
    state.counters["text_MB"] = double(Text().size()) / 1e6;
}
BENCHMARK(BM_Decompile)->Unit(benchmark::kMillisecond);

void BM_Compile(benchmark::State& state)
{
    const std::string& text = Text();
    for (auto _ : state) benchmark::DoNotOptimize(FormTextToBinary(text, "large.txt"));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["stream_MB"] = double(Stream().size()) / 1e6;
}
BENCHMARK(BM_Compile)->Unit(benchmark::kMillisecond);

}  // namespace
