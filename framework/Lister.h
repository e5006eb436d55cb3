// The object list every registry is built on: a doubly linked list of object
// references with a count and a cursor (the node last reached and its index),
// so that stepping through it by index costs one link per step either way.
//
// The list owns its nodes and, through them, their items: destroying the
// list, Clear, Delete and Put over another item free the items concerned;
// Remove and RemoveAll take items out without freeing them. While an item is
// in the list, the list holds one automation reference on it when it is a
// component with an automation interface (TComponent::QueryDispatch).
//
// Failures: when releasing a reference or freeing an item raises, the list
// still releases and frees everything else the operation concerns, is left
// whole (empty after Clear), and then passes the first exception on. Freed
// with FreeAndNil, the list does the same; a plain delete frees everything
// and drops the exceptions, as no destructor lets one escape.
//
// Costs, for n items: Add, AppendNode, PrependNode, UnlinkNode and Count are
// O(1). NodeAt and Get at the cursor or next to it are O(1) and inline;
// elsewhere they, Put (within the list) and Delete walk |index - cursor|
// links from the cursor or index links from the head, whichever is fewer
// (ties go to the head); past the end Put adds one node per new index, up to
// kMaxListSize. IndexOf is O(1) for the cursor's item, else O(index found, or
// n); Remove is IndexOf plus Delete at the cursor. Clear, RemoveAll and
// destruction are O(n). One allocation per node, none otherwise.
#pragma once

#include <cstdint>
#include <exception>

#include "base/SysUtils.h"
#include "base/System.h"

// An index the list refuses: "List index out of bounds (N)".
BP_EXCEPTION_CLASS(EListError, Exception);

// More items than any list of the system holds by far; Put refuses to grow
// a list this long rather than allocate on a caller's mistake.
inline constexpr int32_t kMaxListSize = 1 << 24;

class pNode : public TObject {
    BP_CLASS(pNode, TObject)
public:
    // Takes the automation reference on the item when holdRef says so.
    pNode(TObject* item, bool holdRef);
    // Releases the reference, then destroys every node after this one, then
    // frees the item; each link is cleared before what it named goes. The
    // nodes behind are released front to back and freed back to front, in a
    // loop rather than one stack frame per node. A release that raises is
    // dropped here; the list releases and frees its nodes itself and passes
    // such failures on.
    ~pNode() override;

    // Joins the neighbours to each other; the node's own links stay.
    void Unlink();

    pNode* FNext = nullptr;
    pNode* FPrev = nullptr;
    TObject* FItem = nullptr;
    // Fixed at creation: whether this node holds a reference on FItem.
    bool FHoldRef = false;
};

class pList : public TObject {
    BP_CLASS(pList, TObject)
public:
    pList() = default;
    // Clear: frees every node and item still in the list. FreeAndNil passes
    // on what a release raises (BeforeDestruction); a plain delete drops it.
    ~pList() override;
    void BeforeDestruction() override { Clear(); }

    // Appends the item (nil and duplicates included); the cursor moves to it.
    virtual pNode* Add(TObject* item);
    // Frees the node at the index and its item; out of range does nothing.
    // The cursor is cleared either way.
    virtual void Delete(int32_t index);
    // Nil when the index is out of range.
    virtual TObject* Get(int32_t index)
    {
        pNode* node = NodeAt(index);
        return node ? node->FItem : nullptr;
    }
    // Stores the item at the index, growing the list with empty nodes when
    // the index is past the end, and frees the item it replaces. An index of
    // kMaxListSize or more raises EListError and changes nothing.
    virtual void Put(int32_t index, TObject* item);
    // Takes the item (by identity) out without freeing it.
    virtual void Remove(TObject* item);
    // Detaches the node without freeing it; it keeps its own links, which
    // AppendNode and PrependNode overwrite.
    virtual void UnlinkNode(pNode* node);
    virtual pNode* NewNode(TObject* item);
    virtual void AppendNode(pNode* node);
    virtual void PrependNode(pNode* node);

    // Frees every node and every item.
    void Clear();
    // Frees every node and keeps every item. An automation release that
    // raises does not stop the others; the first such exception passes on.
    void RemoveAll();
    // The node at the index, reached from the cursor when that is nearer
    // than the head; nil, and no cursor, when out of range. The sequential
    // cases (the cursor, one after, one before) take the inline path.
    pNode* NodeAt(int32_t index)
    {
        if (FCursorIndex >= 0) {
            pNode* next = nullptr;
            if (index == FCursorIndex + 1) next = FCursorNode->FNext;
            else if (index == FCursorIndex) return FCursorNode;
            else if (index == FCursorIndex - 1 && index > 0) next = FCursorNode->FPrev;  // 0: from the head
            if (next) {
                ++FWalkSteps;
                FCursorNode = next;
                FCursorIndex = index;
                return next;
            }
        }
        return WalkTo(index);
    }
    // The item's index (identity); the cursor's item answers at once, else
    // the lowest index. -1 when absent.
    int32_t IndexOf(const TObject* item);
    int32_t Count() const { return FCount; }

    pNode* Head() const { return FHead; }
    pNode* Tail() const { return FTail; }
    pNode* CursorNode() const { return FCursorNode; }
    int32_t CursorIndex() const { return FCursorIndex; }
    bool Busy() const { return FBusy; }
    bool HoldRefs() const { return FHoldRefs; }
    // Links NodeAt has followed over the list's life: what indexed access
    // has cost, for checking that the cursor keeps walks short.
    int64_t WalkSteps() const { return FWalkSteps; }

protected:
    bool FBusy = false;
    pNode* FHead = nullptr;
    pNode* FTail = nullptr;
    int32_t FCount = 0;
    pNode* FCursorNode = nullptr;
    int32_t FCursorIndex = -1;
    bool FHoldRefs = true;

private:
    // NodeAt's general case: a start chosen by the rules above.
    pNode* WalkTo(int32_t index);
    // Takes the node off the chain and fixes head, tail, count and cursor,
    // so the list is whole again before anything is freed.
    void Detach(pNode* node);
    // Frees a node taken off the chain: releases its reference, then frees
    // its item when freeItem says so, then the node. Keeps the first
    // exception raised in `failure` and goes on.
    static void Dispose(pNode* node, bool freeItem, std::exception_ptr& failure) noexcept;
    void LinkAtTail(pNode* node);
    void ClearCursor();

    int64_t FWalkSteps = 0;
};
