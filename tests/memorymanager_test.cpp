// The leak report's view of the heap: built as builds 3.1 and 3.2 are, with
// mimalloc as the process allocator.
#include <gtest/gtest.h>
#include <mimalloc.h>

#include <memory>
#include <vector>

#include "packs/memory/MemoryManager.h"
#include "platform/Classes.h"

namespace {

// Two of these are made below. The payload makes each at least 200 bytes, so the byte total in the
// report can be held between a lower and an upper bound.
class TLeakProbe : public TObject {
public:
    char Payload[200] = {};
};

class TOtherInterface {
public:
    virtual ~TOtherInterface() = default;
};

// TObject second among its bases: found all the same.
class TMixedProbe : public TOtherInterface, public TComponent {
public:
    TMixedProbe() : TComponent(nullptr) {}
};

// The result points into the vector passed in, so it is good only until that vector is changed or
// assigned again; null means the class has no entry.
const TLiveObjects* Find(const std::vector<TLiveObjects>& live, const std::string& name)
{
    for (const TLiveObjects& entry : live)
        if (entry.ClassName == name) return &entry;
    return nullptr;
}

TEST(MemoryManager, EveryAllocationGoesThroughMimalloc)
{
    auto block = std::make_unique<int>(1);
    void* raw = malloc(24);
    EXPECT_TRUE(mi_is_in_heap_region(block.get()));
    EXPECT_TRUE(mi_is_in_heap_region(raw));
    free(raw);
}

TEST(MemoryManager, LiveObjectsAreCountedByClassAndGoneOnceFreed)
{
    std::vector<std::unique_ptr<TObject>> objects;
    objects.push_back(std::make_unique<TLeakProbe>());
    objects.push_back(std::make_unique<TLeakProbe>());
    // TOtherInterface comes first among the bases, so the TObject pointer stored here lies past
    // the start of the heap block.
    objects.push_back(std::make_unique<TMixedProbe>());
    // Plain blocks and objects of other hierarchies are not reported.
    auto notOurs = std::make_unique<TOtherInterface>();
    std::vector<void*> lookalike(4, nullptr);

    std::vector<TLiveObjects> live = LiveObjects();
    const TLiveObjects* probes = Find(live, "(anonymous namespace)::TLeakProbe");
    ASSERT_NE(probes, nullptr) << LeakReportText(live);
    EXPECT_EQ(probes->Count, 2u);
    EXPECT_GE(probes->Bytes, 2 * sizeof(TLeakProbe));
    // The total may include the allocator's rounding: up to 64 bytes above the size of each object
    // are accepted.
    EXPECT_LE(probes->Bytes, 2 * (sizeof(TLeakProbe) + 64));
    ASSERT_NE(Find(live, "(anonymous namespace)::TMixedProbe"), nullptr);
    EXPECT_EQ(Find(live, "(anonymous namespace)::TOtherInterface"), nullptr);

    const std::string report = LeakReportText(live);
    EXPECT_NE(report.find("(anonymous namespace)::TLeakProbe: 2 objects, "), std::string::npos) << report;
    EXPECT_NE(report.find("\nTotal: "), std::string::npos) << report;

    objects.clear();
    // The assignment ends the life of the entry that probes points to; from here on only fresh
    // results of Find are used.
    live = LiveObjects();
    EXPECT_EQ(Find(live, "(anonymous namespace)::TLeakProbe"), nullptr) << LeakReportText(live);
    EXPECT_EQ(Find(live, "(anonymous namespace)::TMixedProbe"), nullptr);
}

TEST(MemoryManager, NoDebuggerTracesTheTest)
{
    EXPECT_FALSE(DebuggerPresent());
}

}  // namespace
