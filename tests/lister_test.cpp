// The object list: cursor walks, ownership of items, items that touch the
// list from their destructors, and the automation references it holds.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/Lister.h"
#include "platform/Classes.h"
#include "tests/support/CaseNames.h"

namespace {

// An item that writes its name into a log when freed, and may act first.
class TItem : public TObject {
public:
    // The log is held by reference and written to in the destructor, so it must outlive the item
    // and any list that frees it. The tests declare it before the list for that reason.
    TItem(std::string name, std::vector<std::string>& freed, std::function<void(TItem&)> onFree = {})
        : name_(std::move(name)), freed_(freed), onFree_(std::move(onFree))
    {
    }
    // The callback runs before the name is logged, so an item freed from inside the callback
    // appears in the log ahead of this one.
    ~TItem() override
    {
        if (onFree_) onFree_(*this);
        freed_.push_back(name_);
    }

private:
    std::string name_;
    std::vector<std::string>& freed_;
    std::function<void(TItem&)> onFree_;
};

// A component with an automation interface; its count lives outside it, so
// it can be read after the list has freed the component.
class TAutomated : public TComponent, public IDispatch {
public:
    // The count belongs to the caller and starts at whatever value the caller gave it; the
    // constructor does not touch it.
    TAutomated(int32_t& refs, bool releaseRaises = false)
        : TComponent(nullptr), refs_(refs), releaseRaises_(releaseRaises)
    {
    }
    IDispatch* QueryDispatch() override { return this; }
    int32_t _AddRef() override { return ++refs_; }
    int32_t _Release() override
    {
        // Raises before counting down, so a release that fails leaves the count as it was.
        if (releaseRaises_) throw Exception("release failed");
        return --refs_;
    }

private:
    int32_t& refs_;
    bool releaseRaises_;
};

// A list filled with plain items.
std::vector<TObject*> Fill(pList& list, int count)
{
    // The list owns these items. The returned pointers serve for comparison and must not be
    // deleted by the test.
    std::vector<TObject*> items;
    for (int i = 0; i < count; ++i) items.push_back(list.Add(new TObject)->FItem);
    return items;
}

// Checks the cursor and the busy flag along with the chain, since a cursor left behind would point
// at a freed or unlinked node.
void ExpectEmpty(const pList& list)
{
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    EXPECT_EQ(list.CursorNode(), nullptr);
    EXPECT_EQ(list.CursorIndex(), -1);
    EXPECT_FALSE(list.Busy());
}

// --- Shape ---------------------------------------------------------------------

TEST(ListShape, NewListIsEmptyAndClearingItChangesNothing)
{
    pList list;
    TObject other;
    ExpectEmpty(list);
    EXPECT_EQ(list.Get(0), nullptr);
    EXPECT_EQ(list.IndexOf(&other), -1);
    EXPECT_EQ(list.IndexOf(nullptr), -1);
    list.Clear();
    ExpectEmpty(list);
    list.RemoveAll();
    ExpectEmpty(list);
}

TEST(ListShape, AddLinksAtTailAndMovesTheCursorThere)
{
    pList list;
    pNode* first = list.Add(nullptr);
    EXPECT_EQ(list.Head(), first);
    EXPECT_EQ(list.Tail(), first);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.CursorNode(), first);
    EXPECT_EQ(list.CursorIndex(), 0);

    auto* item = new TObject;
    pNode* second = list.Add(item);
    EXPECT_EQ(list.Head(), first);
    EXPECT_EQ(list.Tail(), second);
    EXPECT_EQ(first->FNext, second);
    EXPECT_EQ(second->FPrev, first);
    EXPECT_EQ(list.CursorIndex(), 1);
    // Nil is an item like any other.
    EXPECT_EQ(list.IndexOf(nullptr), 0);
    EXPECT_EQ(list.IndexOf(item), 1);
}

TEST(ListShape, SameItemTwiceIsFoundAtTheCursorElseAtTheLowerIndex)
{
    pList list;
    TObject* x = list.Add(new TObject)->FItem;
    list.Add(new TObject);
    list.Add(x);
    // The last Add left the cursor on index 2, so the second occurrence of x is found there
    // although index 0 also holds it.
    EXPECT_EQ(list.IndexOf(x), 2);
    list.Get(0);
    EXPECT_EQ(list.IndexOf(x), 0);
    list.Get(1);
    // The cursor is now on the other item, with x one step away on both sides; the lower index
    // wins.
    EXPECT_EQ(list.IndexOf(x), 0);
    // One slot lets go of x, so the list frees it once.
    list.NodeAt(2)->FItem = nullptr;
}

struct DeleteCase {
    int32_t index;
    std::vector<std::string> freed;
    // Lists the survivors in chain order: deleting index 2 of four leaves {0, 1, 3}.
    std::vector<int> left;  // indices of the original items that remain
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << "delete " << c.index; }

class ListDeleteTest : public testing::TestWithParam<DeleteCase> {};

TEST_P(ListDeleteTest, FreesTheItemAndKeepsTheChainWhole)
{
    const DeleteCase& c = GetParam();
    std::vector<std::string> freed;
    pList list;
    for (int i = 0; i < 4; ++i) list.Add(new TItem(std::to_string(i), freed));
    std::vector<TObject*> items;
    // The pointers are collected before the deletion and afterwards only compared, never followed,
    // because one of them may then be dangling. The last Get also leaves a cursor on index 3 for
    // Delete to clear.
    for (int i = 0; i < 4; ++i) items.push_back(list.Get(i));

    list.Delete(c.index);

    EXPECT_EQ(freed, c.freed);
    ASSERT_EQ(list.Count(), int32_t(c.left.size()));
    // The cursor is cleared in every case, also when the index is out of range and nothing is
    // deleted.
    EXPECT_EQ(list.CursorIndex(), -1);
    // Forward through FNext and back through FPrev give the same chain.
    std::vector<TObject*> forward, backward;
    for (pNode* n = list.Head(); n; n = n->FNext) forward.push_back(n->FItem);
    for (pNode* n = list.Tail(); n; n = n->FPrev) backward.insert(backward.begin(), n->FItem);
    std::vector<TObject*> expected;
    for (int i : c.left) expected.push_back(items[size_t(i)]);
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, expected);
}

INSTANTIATE_TEST_SUITE_P(Indices, ListDeleteTest,
                         testing::Values(DeleteCase{0, {"0"}, {1, 2, 3}}, DeleteCase{2, {"2"}, {0, 1, 3}},
                                         DeleteCase{3, {"3"}, {0, 1, 2}},
                                         // Out of range: nothing goes.
                                         DeleteCase{4, {}, {0, 1, 2, 3}}, DeleteCase{-1, {}, {0, 1, 2, 3}}),
    PrintedCaseName());

TEST(ListShape, UnlinkedNodeKeepsItsLinksAndCanBeLinkedAgain)
{
    pList list;
    std::vector<TObject*> items = Fill(list, 3);
    pNode* middle = list.NodeAt(1);
    list.UnlinkNode(middle);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.CursorIndex(), -1);
    EXPECT_EQ(list.Get(1), items[2]);
    // UnlinkNode mends the neighbours but leaves the node's own links as they were, so whoever
    // links the node again has to reset them. AppendNode and PrependNode do so, as the nil checks
    // below show.
    EXPECT_EQ(middle->FPrev, list.Head());
    EXPECT_EQ(middle->FNext, list.Tail());

    list.AppendNode(middle);
    EXPECT_EQ(list.Tail(), middle);
    EXPECT_EQ(middle->FNext, nullptr);
    EXPECT_EQ(list.CursorIndex(), 2);

    list.UnlinkNode(middle);
    list.PrependNode(middle);
    EXPECT_EQ(list.Head(), middle);
    EXPECT_EQ(middle->FPrev, nullptr);
    EXPECT_EQ(list.CursorIndex(), 0);
    EXPECT_EQ(list.Count(), 3);
    // Before the prepend the chain was items 0 and 2; with the middle node in front, item 2 is
    // back at index 2.
    EXPECT_EQ(list.Get(2), items[2]);

    // Nil changes nothing.
    list.UnlinkNode(nullptr);
    list.AppendNode(nullptr);
    list.PrependNode(nullptr);
    EXPECT_EQ(list.Count(), 3);
}

TEST(ListShape, PrependingToAnEmptyListMakesHeadAndTail)
{
    pList list;
    // A node made by hand passes to the list once it is linked, so nothing here deletes it.
    list.PrependNode(new pNode(nullptr, false));
    EXPECT_EQ(list.Head(), list.Tail());
    EXPECT_EQ(list.Count(), 1);
}

// A list that counts the nodes it makes and the deletions it is asked for.
class TCountingList : public pList {
public:
    // Counts the call and leaves the work to the base class, so the list behaves as usual while
    // being watched.
    pNode* NewNode(TObject* item) override
    {
        ++newNodes;
        return pList::NewNode(item);
    }
    void Delete(int32_t index) override
    {
        // The index is recorded before the base class acts, so a call counts even if it deletes
        // nothing.
        deletes.push_back(index);
        pList::Delete(index);
    }
    int newNodes = 0;
    std::vector<int32_t> deletes;
};

TEST(ListShape, NewNodesAndRemovalGoThroughTheVirtualSlots)
{
    TCountingList list;
    list.Add(nullptr);
    list.Put(3, nullptr);
    // Add makes one node. Put at index 3 then needs three more, for indices 1, 2 and 3, which
    // makes four.
    EXPECT_EQ(list.newNodes, 4);
    TObject item;
    list.Put(2, &item);
    // Remove looks the item up at index 2 and goes through the virtual Delete. The item lives on
    // the stack, so it has to leave the list unfreed, and before the list is destroyed.
    list.Remove(&item);
    EXPECT_EQ(list.deletes, std::vector<int32_t>{2});
}

// --- Cursor --------------------------------------------------------------------

struct WalkCase {
    int32_t cursor;  // -1: no cursor
    int32_t index;
    // Links followed to reach the index, as the difference in WalkSteps.
    int64_t steps;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << "cursor " << c.cursor << " to " << c.index; }

class CursorWalkTest : public testing::TestWithParam<WalkCase> {};

// The expected steps are the smaller of the index itself and its distance from the cursor. From
// cursor 8 to index 1, the head is 1 step away and the cursor 7, so 1; from cursor 9 to index 4,
// the head is 4 away and the cursor 5, so 4. Without a cursor the index alone counts, even for the
// last node.
TEST_P(CursorWalkTest, TakesTheShorterStartNeverTheTail)
{
    const WalkCase& c = GetParam();
    pList list;
    std::vector<TObject*> items = Fill(list, 10);
    // Places the cursor for the case. Index -1 is out of range and clears the one that filling the
    // list left at the end.
    list.Get(c.cursor);
    ASSERT_EQ(list.CursorIndex(), c.cursor);
    // The counter runs on over the list's life, so only the difference belongs to the call under
    // test.
    const int64_t before = list.WalkSteps();
    EXPECT_EQ(list.Get(c.index), items[size_t(c.index)]);
    EXPECT_EQ(list.WalkSteps() - before, c.steps);
    EXPECT_EQ(list.CursorIndex(), c.index);
    EXPECT_EQ(list.CursorNode()->FItem, items[size_t(c.index)]);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, CursorWalkTest,
    testing::Values(WalkCase{-1, 0, 0},
                    WalkCase{-1, 9, 9},  // from the head, not the tail
                    WalkCase{4, 4, 0},   // the cursor itself
                    WalkCase{4, 3, 1}, WalkCase{4, 5, 1}, WalkCase{4, 7, 3},
                    WalkCase{4, 2, 2},  // distance equals index: from the head
                    WalkCase{8, 1, 1},  // nearer the head than the cursor
                    WalkCase{9, 5, 4}, WalkCase{9, 4, 4}, WalkCase{2, 9, 7}),
    PrintedCaseName());

TEST(Cursor, WalkingUpAndDownTakesAtMostOneStepPerCall)
{
    pList list;
    std::vector<TObject*> items = Fill(list, 50);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < 50; ++i) order.push_back(i);
    // Starts again at 49, where the cursor already is, so the turn costs no step. The very first
    // Get(0) costs none either, although the cursor is then at the far end, because the head is
    // the nearer start.
    for (int32_t i = 49; i >= 0; --i) order.push_back(i);
    for (int32_t i : order) {
        const int64_t before = list.WalkSteps();
        ASSERT_EQ(list.Get(i), items[size_t(i)]);
        EXPECT_LE(list.WalkSteps() - before, 1) << "index " << i;
    }
}

TEST(Cursor, TieBetweenCursorAndHeadWalksFromTheHead)
{
    pList list;
    std::vector<TObject*> items = Fill(list, 6);
    // Make the way back from index 4 lead nowhere: only a walk from the head
    // can still reach index 2.
    pNode* third = list.NodeAt(3);
    pNode* realPrev = third->FPrev;
    third->FPrev = nullptr;
    // Index 2 is now two steps from the cursor and two from the head. Going back would pass index
    // 3 and then meet the nil link.
    list.Get(4);
    EXPECT_EQ(list.Get(2), items[2]);
    // The link is mended before the list is destroyed, so that it takes down a whole chain.
    third->FPrev = realPrev;
}

TEST(Cursor, OutOfRangeGivesNilAndClearsTheCursor)
{
    // Each index gets a fresh list with its cursor on a valid node, so every pass shows the cursor
    // being cleared and not merely still being absent.
    for (int32_t index : {-1, 3, INT32_MIN, INT32_MAX}) {
        pList list;
        Fill(list, 3);
        list.Get(1);
        EXPECT_EQ(list.Get(index), nullptr) << index;
        EXPECT_EQ(list.CursorIndex(), -1) << index;
        EXPECT_EQ(list.CursorNode(), nullptr) << index;
    }
}

// --- Put -----------------------------------------------------------------------

TEST(ListPut, PastTheEndGrowsWithEmptyNodes)
{
    pList list;
    auto* x = new TObject;
    list.Put(5, x);
    ASSERT_EQ(list.Count(), 6);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(list.Get(i), nullptr) << i;
    EXPECT_EQ(list.Get(5), x);
    EXPECT_EQ(list.Tail()->FItem, x);

    // Storing nil past the end still grows the list: index 7 on six nodes adds two.
    list.Put(7, nullptr);
    EXPECT_EQ(list.Count(), 8);
    TObject stray;
    // A negative index stores nothing. The item is on the stack, so a list that kept it would
    // later free something it must not.
    list.Put(-1, &stray);
    EXPECT_EQ(list.Count(), 8);
    EXPECT_EQ(list.IndexOf(&stray), -1);
}

TEST(ListPut, CursorEndsAtThePutNode)
{
    pList list;
    auto* x = new TObject;
    list.Put(5, x);
    EXPECT_EQ(list.CursorIndex(), 5);
    EXPECT_EQ(list.CursorNode(), list.Tail());
}

TEST(ListPut, ReplacingFreesTheOldItemButNotTheSameOne)
{
    std::vector<std::string> freed;
    pList list;
    auto* x = new TItem("x", freed);
    list.Add(new TItem("y", freed));
    // The list frees y as x takes its place; the node itself stays.
    list.Put(0, x);
    EXPECT_EQ(freed, std::vector<std::string>{"y"});
    // Storing the item that is already there must not free it, or the node would be left with a
    // dangling pointer.
    list.Put(0, x);
    EXPECT_EQ(freed, std::vector<std::string>{"y"});
    EXPECT_EQ(list.Get(0), x);
}

// --- Ownership ---------------------------------------------------------------

TEST(Ownership, DestroyFreesItemsUnlessRemovedFirst)
{
    std::vector<std::string> freed;
    auto* list = new pList;
    list->Add(new TItem("a", freed));
    list->Add(new TItem("b", freed));
    delete list;
    EXPECT_EQ(freed, (std::vector<std::string>{"a", "b"}));

    freed.clear();
    // Lives on the stack, so the list must give it up through RemoveAll before it is deleted; the
    // empty log shows that neither step freed it.
    TItem kept("kept", freed);
    list = new pList;
    list->Add(&kept);
    list->RemoveAll();
    ExpectEmpty(*list);
    delete list;
    EXPECT_TRUE(freed.empty());
}

TEST(Ownership, RemoveTakesTheItemOutAlive)
{
    std::vector<std::string> freed;
    pList list;
    // Declared after the list and therefore destroyed before it, so it has to be out of the list
    // by the end of the test.
    TItem x("x", freed);
    list.Add(new TItem("a", freed));
    list.Add(&x);
    list.Remove(&x);
    EXPECT_TRUE(freed.empty());
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.IndexOf(&x), -1);
    list.Remove(&x);  // no longer there: nothing happens
    EXPECT_EQ(list.Count(), 1);
}

TEST(Ownership, NodeFreesTheNodesBehindItThenItsItem)
{
    std::vector<std::string> freed;
    // No list is involved: a node owns its item and the nodes reached through FNext, so deleting
    // the first one frees both.
    auto* first = new pNode(new TItem("first", freed), false);
    first->FNext = new pNode(new TItem("second", freed), false);
    delete first;
    EXPECT_EQ(freed, (std::vector<std::string>{"second", "first"}));
}

// Every way the list frees an item, run on [a, b, c, d] with b the item
// concerned.
enum class FreeWay { Clear, Destroy, Delete, PutOver };

struct FreeCase {
    FreeWay way;
    // Not looked at for Destroy, where no list is left to ask.
    int32_t countAfter;
    std::vector<std::string> freed;
};

const char* const kFreeWayNames[] = {"Clear", "Destroy", "Delete", "PutOver"};
void PrintTo(const FreeCase& c, std::ostream* os) { *os << kFreeWayNames[int(c.way)]; }

// Takes the pointer by reference so that FreeAndNil can clear the caller's variable, by which the
// test knows that the list is gone.
void FreeB(pList*& list, FreeWay way)
{
    switch (way) {
        case FreeWay::Clear: list->Clear(); break;
        case FreeWay::Destroy: FreeAndNil(list); break;
        case FreeWay::Delete: list->Delete(1); break;
        case FreeWay::PutOver: list->Put(1, new TObject); break;
    }
}

class SelfRemovalTest : public testing::TestWithParam<FreeCase> {};

TEST_P(SelfRemovalTest, ItemRemovingItselfWhileFreedChangesNothing)
{
    std::vector<std::string> freed;
    pList* list = new pList;
    // A second copy of the address, because FreeAndNil clears the other variable while the items'
    // callbacks still need to reach the list.
    pList* const watched = list;
    auto removeSelf = [&](TItem& self) {
        // Also look the others up: the cursor may only ever name live nodes.
        watched->IndexOf(nullptr);
        watched->Remove(&self);
    };
    for (const char* name : {"a", "b", "c", "d"}) list->Add(new TItem(name, freed, removeSelf));
    list->Get(0);  // a cursor on the first node, freed first by a clearing

    FreeB(list, GetParam().way);

    // Each name appears once: an item that asks to be removed during its own freeing is not freed
    // a second time.
    EXPECT_EQ(freed, GetParam().freed);
    if (list) {
        EXPECT_EQ(list->Count(), GetParam().countAfter);
        // Counted by hand, so that a node dropped from the count but still linked, or the reverse,
        // would show.
        int32_t chain = 0;
        for (pNode* n = list->Head(); n; n = n->FNext) ++chain;
        EXPECT_EQ(chain, list->Count());
        EXPECT_FALSE(list->Busy());
        // Frees the remaining items, whose callbacks call Remove once more through the copied
        // pointer, which is still valid here.
        delete list;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, SelfRemovalTest,
                         testing::Values(FreeCase{FreeWay::Clear, 0, {"a", "b", "c", "d"}},
                                         FreeCase{FreeWay::Destroy, 0, {"a", "b", "c", "d"}},
                                         FreeCase{FreeWay::Delete, 3, {"b"}}, FreeCase{FreeWay::PutOver, 4, {"b"}}),
    PrintedCaseName());

TEST(Ownership, BusyIsRaisedWhileFreeingAndRestoredAfterNestedFreeing)
{
    std::vector<std::string> freed;
    pList list;
    std::vector<bool> busySeen;
    // Created first because the callback of a captures it, but added last, so that a plain
    // clearing would have reached it last.
    auto* c = new TItem("c", freed, [&](TItem&) { busySeen.push_back(list.Busy()); });
    // a frees c through the list while the list is clearing a.
    list.Add(new TItem("a", freed, [&](TItem&) {
        // A deletion nested in the clearing. The flag read on the next line must still be raised,
        // so the inner operation may not simply lower it when it ends.
        list.Delete(list.IndexOf(c));
        busySeen.push_back(list.Busy());
    }));
    list.Add(new TItem("b", freed, [&](TItem&) { busySeen.push_back(list.Busy()); }));
    list.Add(c);
    list.Clear();
    // c inside the nested Delete, then a after it, then b: raised throughout.
    EXPECT_EQ(busySeen, (std::vector<bool>{true, true, true}));
    // c comes first because a logs its name only after its callback has returned, and it is not
    // freed again when the clearing gets to its place.
    EXPECT_EQ(freed, (std::vector<std::string>{"c", "a", "b"}));
    ExpectEmpty(list);

    list.Add(new TItem("p", freed, [&](TItem&) { busySeen.push_back(list.Busy()); }));
    list.Put(0, nullptr);
    EXPECT_TRUE(busySeen.back());
    EXPECT_FALSE(list.Busy());
}

// --- Automation references ---------------------------------------------------------

enum class Exit { Remove, Delete, Clear, RemoveAll, Destroy, PutOver };
void PrintTo(Exit exit, std::ostream* os)
{
    const char* const names[] = {"Remove", "Delete", "Clear", "RemoveAll", "Destroy", "PutOver"};
    *os << names[int(exit)];
}

class AutomationTest : public testing::TestWithParam<Exit> {};

// The ways out fall into two kinds. Remove and RemoveAll hand the component back alive, and the
// test deletes it; the others free it, so the pointer is set to null and the final delete does
// nothing.
TEST_P(AutomationTest, CountIsOneHigherWhileInTheListAndBackAfter)
{
    // Starts above zero to show that the list gives back exactly the one reference it took, and
    // does not reset the count.
    int32_t refs = 5;
    auto* component = new TAutomated(refs);
    auto* list = new pList;
    // Puts the component at index 1, the index that Delete and Put use below.
    list->Add(nullptr);
    list->Add(component);
    EXPECT_EQ(refs, 6);
    switch (GetParam()) {
        case Exit::Remove: list->Remove(component); break;
        case Exit::Delete: list->Delete(1); component = nullptr; break;
        case Exit::Clear: list->Clear(); component = nullptr; break;
        case Exit::RemoveAll: list->RemoveAll(); break;
        case Exit::Destroy: FreeAndNil(list); component = nullptr; break;
        case Exit::PutOver: list->Put(1, new TObject); component = nullptr; break;
    }
    EXPECT_EQ(refs, 5);
    // Null after Destroy, where deleting it again has no effect.
    delete list;
    delete component;
}

INSTANTIATE_TEST_SUITE_P(Exits, AutomationTest,
                         testing::Values(Exit::Remove, Exit::Delete, Exit::Clear, Exit::RemoveAll, Exit::Destroy,
                                         Exit::PutOver),
    PrintedCaseName());

TEST(Automation, PutTakesAReferenceOnWhatItStores)
{
    int32_t first = 0, second = 0;
    pList list;
    auto* a = new TAutomated(first);
    list.Put(2, a);
    EXPECT_EQ(first, 1);
    list.Put(2, a);  // the same item again: no second reference
    EXPECT_EQ(first, 1);
    // The old component is released and freed. Its count is a variable of the test, so it can
    // still be read afterwards.
    list.Put(2, new TAutomated(second));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    list.Clear();
    EXPECT_EQ(second, 0);
}

TEST(Automation, NodeWithoutTheFlagTakesNoReference)
{
    int32_t refs = 0;
    TAutomated component(refs);
    pList list;
    // The flag is false and the node is made by hand, bypassing Add, so no reference is taken for
    // the component.
    list.AppendNode(new pNode(&component, false));
    EXPECT_EQ(refs, 0);
    list.RemoveAll();
    // A release without a matching reference would have brought this to -1.
    EXPECT_EQ(refs, 0);
}

TEST(Automation, RaisingReleaseInRemoveAllStillEmptiesTheListAndReleasesTheRest)
{
    int32_t failing = 0, before = 0, after = 0;
    TAutomated bad(failing, true), first(before), last(after);
    pList list;
    list.Add(&first);
    list.Add(&bad);
    // Stands behind the component that raises, so its count returns to zero only if the release
    // loop carries on after the exception.
    list.Add(&last);
    EXPECT_THROW(list.RemoveAll(), Exception);
    ExpectEmpty(list);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 0);
}


// --- Failures while letting go of items ------------------------------------------

namespace failures {

// A component whose automation release may raise; it logs its name when
// freed and keeps its reference count outside, so both can be read after
// the list has freed it.
class TFragile : public TComponent, public IDispatch {
public:
    TFragile(std::string name, std::vector<std::string>& freed, std::map<std::string, int32_t>& refs,
             bool releaseRaises)
        : TComponent(nullptr), name_(std::move(name)), freed_(freed), refs_(refs), releaseRaises_(releaseRaises)
    {
    }
    ~TFragile() override { freed_.push_back(name_); }
    IDispatch* QueryDispatch() override { return this; }
    // The first access creates the entry at zero, so the first reference makes it 1.
    int32_t _AddRef() override { return ++refs_[name_]; }
    int32_t _Release() override
    {
        // Counts down before raising, so the count tells whether a release was attempted even when
        // it failed.
        --refs_[name_];
        if (releaseRaises_) throw Exception("release of " + name_ + " failed");
        return refs_[name_];
    }

private:
    std::string name_;
    std::vector<std::string>& freed_;
    std::map<std::string, int32_t>& refs_;
    bool releaseRaises_;
};

enum class LetGo { Clear, Delete, PutOver, FreeAndNil };
void PrintTo(LetGo way, std::ostream* os)
{
    const char* const names[] = {"Clear", "Delete", "PutOver", "FreeAndNil"};
    *os << names[int(way)];
}

class FailureTest : public testing::TestWithParam<LetGo> {
protected:
    // [a, B, c, D]: the capitals raise when released.
    FailureTest()
    {
        list_ = new pList;
        // Raising is decided by the case of the name: B and D are upper case, a and c are not.
        for (const char* name : {"a", "B", "c", "D"})
            list_->Add(new TFragile(name, freed_, refs_, name[0] >= 'A' && name[0] <= 'Z'));
    }
    // The body runs before the members are destroyed, so the log and the counts still exist while
    // the items write to them. After FreeAndNil the pointer is null and nothing is deleted.
    ~FailureTest() override { delete list_; }

    pList* list_;
    std::vector<std::string> freed_;
    std::map<std::string, int32_t> refs_;
};

TEST_P(FailureTest, FirstRaisingReleasePassesOnAfterTheRestAreReleasedAndFreed)
{
    std::string message;
    try {
        switch (GetParam()) {
            case LetGo::Clear: list_->Clear(); break;
            case LetGo::Delete: list_->Delete(1); break;
            case LetGo::PutOver: list_->Put(1, nullptr); break;
            case LetGo::FreeAndNil: FreeAndNil(list_); break;
        }
    } catch (const Exception& e) {
        message = e.Message();
    }
    // When all are let go, both B and D raise; the exception that arrives is B's, the first one,
    // and D's is dropped.
    EXPECT_EQ(message, "release of B failed");
    const bool all = GetParam() == LetGo::Clear || GetParam() == LetGo::FreeAndNil;
    const std::vector<std::string> expected =
        all ? std::vector<std::string>{"a", "B", "c", "D"} : std::vector<std::string>{"B"};
    EXPECT_EQ(freed_, expected);
    for (const auto& [name, count] : refs_) {
        // The condition covers the whole "or": zero for every item when all were let go, otherwise
        // zero for B and one for those still in the list.
        EXPECT_EQ(count, all || name == "B" ? 0 : 1) << name;
    }
    if (!list_) return;
    EXPECT_FALSE(list_->Busy());
    // Delete takes the node away and leaves three; PutOver changes only what the node holds and
    // leaves four.
    EXPECT_EQ(list_->Count(), all ? 0 : GetParam() == LetGo::Delete ? 3 : 4);
    int32_t chain = 0;
    for (pNode* n = list_->Head(); n; n = n->FNext, ++chain) {
        // Each node must be the one its predecessor leads to, and the node without a predecessor
        // must be the head.
        EXPECT_EQ(n->FPrev ? n->FPrev->FNext : list_->Head(), n);
    }
    EXPECT_EQ(chain, list_->Count());
    if (GetParam() == LetGo::PutOver) {
        // The nil was stored although Put ended with an exception, so no pointer to the freed B
        // remains.
        EXPECT_EQ(list_->Get(1), nullptr);
    }
    // What is left goes with the fixture's delete, D's raising release
    // included: a destructor lets nothing escape.
}

INSTANTIATE_TEST_SUITE_P(Ways, FailureTest,
                         testing::Values(LetGo::Clear, LetGo::Delete, LetGo::PutOver, LetGo::FreeAndNil));

TEST(Failures, DeletingAListWhoseReleasesRaiseFreesEverythingAndThrowsNothing)
{
    std::vector<std::string> freed;
    std::map<std::string, int32_t> refs;
    auto* list = new pList;
    list->Add(new TFragile("x", freed, refs, true));
    list->Add(new TFragile("y", freed, refs, false));
    // A plain delete, in contrast to FreeAndNil above, which passes the exception on. Both items
    // must be freed and released even so.
    delete list;
    EXPECT_EQ(freed, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(refs["x"], 0);
    EXPECT_EQ(refs["y"], 0);
}

}  // namespace failures

// Counts the objects alive.
class TCounted : public TObject {
public:
    // Counts up here and down in the destructor, so zero at the end means that every object made
    // was freed.
    explicit TCounted(int& alive) : alive_(alive) { ++alive_; }
    ~TCounted() override { --alive_; }

private:
    int& alive_;
};

TEST(Ownership, ALongChainOfNodesIsFreedWithoutOneStackFramePerNode)
{
    int alive = 0;
    // Built by hand without a list, so that the node's destructor alone does the freeing.
    auto* head = new pNode(new TCounted(alive), false);
    pNode* tail = head;
    for (int i = 0; i < 1'000'000; ++i) {
        auto* node = new pNode(new TCounted(alive), false);
        node->FPrev = tail;
        tail->FNext = node;
        tail = node;
    }
    // A destructor that called itself for FNext would nest a million calls deep here and could
    // exhaust the stack; the chain has to be taken down in a loop.
    delete head;
    EXPECT_EQ(alive, 0);
}

TEST(ListPut, PastABoundNoListReachesRaisesTheIndexErrorAndAllocatesNothing)
{
    pList list;
    list.Add(nullptr);
    // On the stack, so it must not be left in the list by a Put that fails.
    TObject item;
    // Growing adds a node for each index up to the one asked for, so the refusal has to come
    // before any node is made; the unchanged count of 1 shows that none was kept.
    for (const int32_t index : {16'777'216, INT32_MAX}) {
        try {
            list.Put(index, &item);
            // Reached only if Put did not raise; it then ends the test at once.
            FAIL() << index << " was stored";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(index) + ")");
        }
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(list.IndexOf(&item), -1);
    }
    // Just below the bound is still a list's business.
    list.Put(1000, nullptr);
    EXPECT_EQ(list.Count(), 1001);
}

}  // namespace
