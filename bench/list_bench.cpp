// Walking the object list by index, as the registries do (Get(0), Get(1),
// ...), against iterating a std::list of the same items, in one run; items
// per second count one step each. Built once per flavour: list_bench
// (checked, optimised) and list_bench_plain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <vector>

#include "framework/Lister.h"

namespace {

// The items both containers hold, allocated before either container's
// nodes so that each container's nodes lie together.
std::vector<TObject*> MakeItems(int64_t count)
{
    std::vector<TObject*> items;
    items.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) items.push_back(new TObject);
    return items;
}

void BM_StdListIterate(benchmark::State& state)
{
    const std::vector<TObject*> items = MakeItems(state.range(0));
    std::list<TObject*> list(items.begin(), items.end());
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (TObject* item : list) sum += uintptr_t(item);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    for (TObject* item : items) delete item;
}

// There and back: the way back starts where the way there ended.
void BM_StdListUpAndDown(benchmark::State& state)
{
    const std::vector<TObject*> items = MakeItems(state.range(0));
    std::list<TObject*> list(items.begin(), items.end());
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (TObject* item : list) sum += uintptr_t(item);
        for (auto it = list.rbegin(); it != list.rend(); ++it) sum ^= uintptr_t(*it);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
    for (TObject* item : items) delete item;
}

// Get on a list whose class the compiler sees, as in code that owns its list.
void BM_ListGetForward(benchmark::State& state)
{
    pList list;
    for (TObject* item : MakeItems(state.range(0))) list.Add(item);
    for (auto _ : state) {
        uintptr_t sum = 0;
        const int32_t count = list.Count();
        for (int32_t i = 0; i < count; ++i) sum += uintptr_t(list.Get(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ListGetUpAndDown(benchmark::State& state)
{
    pList list;
    for (TObject* item : MakeItems(state.range(0))) list.Add(item);
    for (auto _ : state) {
        uintptr_t sum = 0;
        const int32_t count = list.Count();
        for (int32_t i = 0; i < count; ++i) sum += uintptr_t(list.Get(i));
        for (int32_t i = count - 1; i >= 0; --i) sum ^= uintptr_t(list.Get(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

// Get through a pointer the compiler cannot see through, as the registries
// call it: one virtual call per item.
void BM_ListGetForwardVirtual(benchmark::State& state)
{
    auto list = std::make_unique<pList>();
    for (TObject* item : MakeItems(state.range(0))) list->Add(item);
    pList* registry = list.get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(registry);
        uintptr_t sum = 0;
        const int32_t count = registry->Count();
        for (int32_t i = 0; i < count; ++i) sum += uintptr_t(registry->Get(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The two walks above, in turns within one benchmark: each iteration walks
// both, the one first that went second before, so that a change in the
// machine's load while it runs falls on both alike. Counters: the processor
// time per item of each, and the indexed walk's against std::list's.
void BM_IndexedWalkAgainstStdList(benchmark::State& state)
{
    const int64_t count = state.range(0);
    const std::vector<TObject*> items = MakeItems(count);
    std::list<TObject*> reference(items.begin(), items.end());
    pList list;  // frees the items
    for (TObject* item : items) list.Add(item);
    // Enough walks at a time that reading the clock weighs nothing.
    const int64_t walks = std::max<int64_t>(1, 100000 / count);
    double referenceSeconds = 0, listSeconds = 0;
    bool referenceFirst = true;
    uintptr_t sum = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool walkReference = (turn == 0) == referenceFirst;
            const double start = ThreadSeconds();
            for (int64_t walk = 0; walk < walks; ++walk) {
                if (walkReference) {
                    for (TObject* item : reference) sum += uintptr_t(item);
                } else {
                    const int32_t size = list.Count();
                    for (int32_t i = 0; i < size; ++i) sum += uintptr_t(list.Get(i));
                }
                benchmark::DoNotOptimize(sum);
            }
            (walkReference ? referenceSeconds : listSeconds) += ThreadSeconds() - start;
        }
        referenceFirst = !referenceFirst;
    }
    const double steps = double(state.iterations()) * double(walks) * double(count);
    state.counters["std_list_ns_per_item"] = referenceSeconds * 1e9 / steps;
    state.counters["list_ns_per_item"] = listSeconds * 1e9 / steps;
    state.counters["list_against_std_list"] = referenceSeconds > 0 ? listSeconds / referenceSeconds : 0;
}

}  // namespace

BENCHMARK(BM_StdListIterate)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_StdListUpAndDown)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_ListGetForward)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_ListGetUpAndDown)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_ListGetForwardVirtual)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_IndexedWalkAgainstStdList)->RangeMultiplier(10)->Range(1000, 1000000);
