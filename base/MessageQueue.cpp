// The per-thread message queue behind PostMessageA, PeekMessageA and the
// message loop's step, which base/Windows.h declares with the rest of the
// operating-system interface.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "base/Windows.h"

namespace {

// The messages a thread has posted and not yet taken, in posting order.
// Each is also on the chain of its window's messages and on the chain of
// its window's messages of its number, so that a peek for one window
// starts at that window's first message (and a peek for one window and one
// message number at its first match) instead of walking everybody else's:
// a peek that finds nothing costs a look-up, and one that takes a message
// unlinks it from three chains. Window 0 holds the thread messages.
class TMessageQueue {
public:
    void Post(const TMsg& msg)
    {
        const uint32_t index = NewSlot(msg);
        Append(all_, &TSlot::All, index);
        Append(windows_.Get(msg.hwnd), &TSlot::Window, index);
        TChain& key = keys_.Get(TKey{msg.hwnd, msg.message});
        if (key.Tail != kNone) slots_[key.Tail].KeyNext = index;
        else key.Head = index;
        key.Tail = index;
        ++count_;
    }

    // PeekMessageA's filters: hwnd 0 any message, -1 thread messages, else
    // that window's; 0..0 any number, else filterMin to filterMax.
    bool Peek(TMsg* msg, HWND hwnd, UINT filterMin, UINT filterMax, bool remove)
    {
        const bool anyNumber = filterMin == 0 && filterMax == 0;
        const auto inRange = [&](uint32_t index) {
            const UINT number = slots_[index].Message;
            return anyNumber || (number >= filterMin && number <= filterMax);
        };
        uint32_t found = kNone;
        if (hwnd == 0) {
            for (uint32_t i = all_.Head; i != kNone && found == kNone; i = slots_[i].All.Next)
                if (inRange(i)) found = i;
        } else {
            const HWND window = hwnd == HWND(-1) ? 0 : hwnd;
            if (!anyNumber && filterMin == filterMax) {
                if (const TChain* chain = keys_.Find(TKey{window, filterMin})) found = chain->Head;
            } else if (const TChain* chain = windows_.Find(window)) {
                for (uint32_t i = chain->Head; i != kNone && found == kNone; i = slots_[i].Window.Next)
                    if (inRange(i)) found = i;
            }
        }
        if (found == kNone) return false;
        const TSlot& slot = slots_[found];
        if (msg) *msg = TMsg{slot.Hwnd, slot.Message, slot.WParam, slot.LParam};
        if (remove) Remove(found);
        return true;
    }

    bool TakeFirst(TMsg& msg) { return Peek(&msg, 0, 0, 0, true); }
    int Count() const { return count_; }

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    struct TChain {
        uint32_t Head = kNone;
        uint32_t Tail = kNone;
    };
    struct TLinks {
        uint32_t Prev = kNone;
        uint32_t Next = kNone;
    };
    // A message leaves its key's chain only from the front: whatever peek
    // takes it takes the first message that passes its filters, and an
    // earlier one of the same window and number would pass them too. So
    // that chain needs no way back. 48 bytes: the broadcast's time goes on
    // streaming these through the caches.
    struct TSlot {
        HWND Hwnd;
        WPARAM WParam;
        LPARAM LParam;
        UINT Message;
        TLinks All, Window;
        uint32_t KeyNext;
    };
    struct TKey {
        HWND Window;
        UINT Message;
        bool operator==(const TKey&) const = default;
    };
    struct TKeyHash {
        size_t operator()(const TKey& key) const
        {
            return std::hash<uint64_t>()(uint64_t(key.Window) * 0x9E3779B97F4A7C15ull ^ key.Message);
        }
    };

    // The chains by window or by key, with the last one used at hand: a
    // broadcast peeks and posts for one window and one key over and over.
    // A chain stays where it is in the map until it is erased.
    template <class Key, class Hash = std::hash<Key>>
    class TChains {
    public:
        TChain* Find(const Key& key)
        {
            if (last_ && lastKey_ == key) return last_;
            const auto found = chains_.find(key);
            if (found == chains_.end()) return nullptr;
            lastKey_ = key;
            return last_ = &found->second;
        }
        TChain& Get(const Key& key)
        {
            if (last_ && lastKey_ == key) return *last_;
            lastKey_ = key;
            return *(last_ = &chains_[key]);
        }
        void Erase(const Key& key)
        {
            if (last_ && lastKey_ == key) last_ = nullptr;
            chains_.erase(key);
        }

    private:
        std::unordered_map<Key, TChain, Hash> chains_;
        Key lastKey_{};
        TChain* last_ = nullptr;
    };

    uint32_t NewSlot(const TMsg& msg)
    {
        uint32_t index;
        if (free_ != kNone) {
            index = free_;
            free_ = slots_[index].All.Next;
        } else {
            index = uint32_t(slots_.size());
            slots_.emplace_back();
        }
        slots_[index] = TSlot{msg.hwnd, msg.wParam, msg.lParam, msg.message, {}, {}, kNone};
        static_assert(sizeof(TSlot) <= 48);
        return index;
    }

    void Append(TChain& chain, TLinks TSlot::*links, uint32_t index)
    {
        (slots_[index].*links).Prev = chain.Tail;
        if (chain.Tail != kNone) (slots_[chain.Tail].*links).Next = index;
        else chain.Head = index;
        chain.Tail = index;
    }

    void Unlink(TChain& chain, TLinks TSlot::*links, uint32_t index)
    {
        const TLinks link = slots_[index].*links;
        if (link.Prev != kNone) (slots_[link.Prev].*links).Next = link.Next;
        else chain.Head = link.Next;
        if (link.Next != kNone) (slots_[link.Next].*links).Prev = link.Prev;
        else chain.Tail = link.Prev;
    }

    void Remove(uint32_t index)
    {
        TSlot& slot = slots_[index];
        const TKey key{slot.Hwnd, slot.Message};
        TChain& window = *windows_.Find(key.Window);
        TChain& chain = *keys_.Find(key);  // the slot is its front
        Unlink(all_, &TSlot::All, index);
        Unlink(window, &TSlot::Window, index);
        chain.Head = slot.KeyNext;
        // Chains that emptied go, so that the maps hold only what is pending.
        if (window.Head == kNone) windows_.Erase(key.Window);
        if (chain.Head == kNone) keys_.Erase(key);
        slot.All.Next = free_;
        free_ = index;
        // An empty queue starts again from its first slot: the messages of
        // one window, posted together, then lie together in memory.
        if (--count_ == 0) {
            slots_.clear();
            free_ = kNone;
        }
    }

    std::vector<TSlot> slots_;
    uint32_t free_ = kNone;  // free slots, linked through All.Next
    TChain all_;
    TChains<HWND> windows_;
    TChains<TKey, TKeyHash> keys_;
    int count_ = 0;
};

// Looked up once per call: the per-thread object costs a check each time.
TMessageQueue& ThreadQueue()
{
    thread_local TMessageQueue queue;
    return queue;
}

void (*wakeupHook)() = nullptr;

}  // namespace

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd != 0 && !IsWindow(hwnd)) return 0;
    ThreadQueue().Post({hwnd, message, wParam, lParam});
    if (wakeupHook) wakeupHook();
    return 1;
}

BOOL PeekMessageA(TMsg* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    return ThreadQueue().Peek(msg, hwnd, filterMin, filterMax, removeFlags & PM_REMOVE) ? 1 : 0;
}

bool DispatchNextMessage()
{
    TMsg msg;
    if (!ThreadQueue().TakeFirst(msg)) return false;
    if (msg.hwnd != 0) SendMessageA(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    return true;
}

int PendingMessageCount() { return ThreadQueue().Count(); }

void SetMessageWakeup(void (*wakeup)()) { wakeupHook = wakeup; }
