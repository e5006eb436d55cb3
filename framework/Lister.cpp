#include "framework/Lister.h"

#include <cstdlib>
#include <string>

#include "base/ClassDecl.h"
#include "platform/Classes.h"

namespace {

IDispatch* DispatchOf(TObject* item)
{
    auto* component = As<TComponent>(item);
    return component ? component->QueryDispatch() : nullptr;
}

void TakeReference(TObject* item)
{
    if (IDispatch* dispatch = DispatchOf(item)) dispatch->_AddRef();
}

void ReleaseReference(TObject* item)
{
    if (IDispatch* dispatch = DispatchOf(item)) dispatch->_Release();
}

// Runs one step of letting go; the first exception is kept, later ones are
// dropped, and the caller goes on with the next step either way.
template <class Step>
void Attempt(std::exception_ptr& failure, Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
}

// Raises FBusy for the span of a freeing and puts back what it was, so
// nested freeings restore correctly.
class TBusySpan {
public:
    explicit TBusySpan(bool& busy) : busy_(busy), saved_(busy) { busy_ = true; }
    ~TBusySpan() { busy_ = saved_; }
    TBusySpan(const TBusySpan&) = delete;
    TBusySpan& operator=(const TBusySpan&) = delete;

private:
    bool& busy_;
    bool saved_;
};

}  // namespace

// --- pNode -----------------------------------------------------------------

const TClassInfo& pNode::StaticClass()
{
    static const TClassInfo info = TClassDecl<pNode>("pNode");
    return info;
}

pNode::pNode(TObject* item, bool holdRef) : FItem(item), FHoldRef(holdRef)
{
    if (FHoldRef) TakeReference(FItem);
}

pNode::~pNode()
{
    std::exception_ptr dropped;
    // Release this node's reference and those of the nodes behind it, front
    // to back, turning the chain around on the way ...
    pNode* reversed = nullptr;
    for (pNode* node = this; node;) {
        if (node->FHoldRef) Attempt(dropped, [node] { ReleaseReference(node->FItem); });
        pNode* next = node->FNext;
        node->FNext = reversed;
        reversed = node;
        node = next;
    }
    // ... then free them back to front: the last node and its item first, as
    // if each node had destroyed its followers before its item.
    while (reversed != this) {
        pNode* node = reversed;
        reversed = node->FNext;
        node->FNext = nullptr;
        TObject* item = node->FItem;
        node->FItem = nullptr;
        Attempt(dropped, [&item] { FreeAndNil(item); });
        delete node;
    }
    FNext = nullptr;
    TObject* item = FItem;
    FItem = nullptr;
    Attempt(dropped, [&item] { FreeAndNil(item); });
    FPrev = nullptr;
}

void pNode::Unlink()
{
    if (FPrev) FPrev->FNext = FNext;
    if (FNext) FNext->FPrev = FPrev;
}

// --- pList -----------------------------------------------------------------

const TClassInfo& pList::StaticClass()
{
    static const TClassInfo info = TClassDecl<pList>("pList");
    return info;
}

pList::~pList()
{
    std::exception_ptr dropped;
    Attempt(dropped, [this] { Clear(); });
}

pNode* pList::NewNode(TObject* item) { return new pNode(item, FHoldRefs); }

pNode* pList::Add(TObject* item)
{
    pNode* node = NewNode(item);
    LinkAtTail(node);
    return node;
}

void pList::AppendNode(pNode* node)
{
    if (node) LinkAtTail(node);
}

void pList::LinkAtTail(pNode* node)
{
    node->FNext = nullptr;
    node->FPrev = FTail;
    if (FTail) FTail->FNext = node;
    FTail = node;
    if (!FHead) FHead = node;
    ++FCount;
    FCursorNode = node;
    FCursorIndex = FCount - 1;
}

void pList::PrependNode(pNode* node)
{
    if (!node) return;
    node->FNext = FHead;
    node->FPrev = nullptr;
    if (FHead) FHead->FPrev = node;
    FHead = node;
    if (!FTail) FTail = node;
    ++FCount;
    FCursorNode = node;
    FCursorIndex = 0;
}

void pList::ClearCursor()
{
    FCursorNode = nullptr;
    FCursorIndex = -1;
}

void pList::Detach(pNode* node)
{
    if (node == FHead) FHead = node->FNext;
    if (node == FTail) FTail = node->FPrev;
    node->Unlink();
    --FCount;
    ClearCursor();
}

void pList::Dispose(pNode* node, bool freeItem, std::exception_ptr& failure) noexcept
{
    TObject* item = node->FItem;
    node->FItem = nullptr;
    if (node->FHoldRef) Attempt(failure, [item] { ReleaseReference(item); });
    if (freeItem) Attempt(failure, [&item] { FreeAndNil(item); });
    node->FNext = nullptr;
    delete node;
}

void pList::UnlinkNode(pNode* node)
{
    if (node) Detach(node);
}

pNode* pList::WalkTo(int32_t index)
{
    if (index < 0 || index >= FCount) {
        ClearCursor();
        return nullptr;
    }
    if (FCursorIndex == index) return FCursorNode;
    pNode* node = FHead;
    int32_t position = 0;
    // Never from the tail: a tie between cursor and head goes to the head.
    if (FCursorIndex >= 0 && std::abs(index - FCursorIndex) < index) {
        node = FCursorNode;
        position = FCursorIndex;
    }
    const bool backward = index < position;
    while (node && position != index) {
        node = backward ? node->FPrev : node->FNext;
        position += backward ? -1 : 1;
        ++FWalkSteps;
    }
    if (node) {
        FCursorNode = node;
        FCursorIndex = index;
    } else {
        ClearCursor();
    }
    return node;
}

int32_t pList::IndexOf(const TObject* item)
{
    if (FCursorIndex >= 0 && FCursorNode && FCursorNode->FItem == item) return FCursorIndex;
    int32_t index = 0;
    for (pNode* node = FHead; node; node = node->FNext, ++index) {
        if (node->FItem == item) {
            FCursorNode = node;
            FCursorIndex = index;
            return index;
        }
    }
    return -1;
}

void pList::Delete(int32_t index)
{
    std::exception_ptr failure;
    {
        TBusySpan busy(FBusy);
        if (pNode* node = NodeAt(index)) {
            Detach(node);
            Dispose(node, true, failure);
        }
        ClearCursor();
    }
    if (failure) std::rethrow_exception(failure);
}

void pList::Remove(TObject* item)
{
    const int32_t index = IndexOf(item);
    if (index < 0) return;
    pNode* node = NodeAt(index);
    std::exception_ptr failure;
    if (node->FHoldRef) Attempt(failure, [item] { ReleaseReference(item); });
    node->FItem = nullptr;
    Delete(index);
    if (failure) std::rethrow_exception(failure);
}

void pList::Put(int32_t index, TObject* item)
{
    if (index < 0) return;
    if (index >= kMaxListSize) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    pNode* node;
    if (index < FCount) {
        node = NodeAt(index);
    } else {
        if (!FHead) LinkAtTail(NewNode(nullptr));
        node = FTail;
        for (int32_t position = FCount - 1; position != index; ++position) {
            if (!node->FNext) LinkAtTail(NewNode(nullptr));
            node = node->FNext;
        }
    }
    std::exception_ptr failure;
    if (node->FItem != item) {
        // The old item leaves the node before it is freed, so a destructor
        // that removes it from this list finds nothing to remove; and its
        // reference goes with it, keeping one reference per stored item.
        if (TObject* old = node->FItem) {
            node->FItem = nullptr;
            if (node->FHoldRef) Attempt(failure, [old] { ReleaseReference(old); });
            TBusySpan busy(FBusy);
            Attempt(failure, [old]() mutable { FreeAndNil(old); });
        }
        // A reference that cannot be taken leaves the slot empty.
        Attempt(failure, [&] {
            if (node->FHoldRef) TakeReference(item);
            node->FItem = item;
        });
    }
    FCursorNode = node;
    FCursorIndex = index;
    if (failure) std::rethrow_exception(failure);
}

void pList::Clear()
{
    std::exception_ptr failure;
    {
        TBusySpan busy(FBusy);
        // Each node leaves the chain (and the cursor) before it is freed, so
        // an item's destructor that looks the list up sees only live nodes.
        while (pNode* node = FHead) {
            Detach(node);
            Dispose(node, true, failure);
        }
    }
    if (failure) std::rethrow_exception(failure);
}

void pList::RemoveAll()
{
    std::exception_ptr failure;
    {
        TBusySpan busy(FBusy);
        while (pNode* node = FHead) {
            Detach(node);
            Dispose(node, false, failure);
        }
    }
    if (failure) std::rethrow_exception(failure);
}
