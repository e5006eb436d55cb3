// The per-thread message queue: posting, peeking with handle and range
// filters, and dispatch in posting order, whatever mix of filters takes
// the messages out.
#include <gtest/gtest.h>

#include <list>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/Windows.h"

namespace {

struct Recorder : TMessageTarget {
    std::vector<UINT> received;
    void HandleMessage(TMessage& message) override { received.push_back(message.Msg); }
};

class MessageQueueTest : public testing::Test {
protected:
    MessageQueueTest() : a_(AllocateWindowHandle(first_)), b_(AllocateWindowHandle(second_)) {}
    ~MessageQueueTest() override
    {
        while (PeekMessageA(nullptr, 0, 0, 0, PM_REMOVE)) {
        }
        ReleaseWindowHandle(a_);
        ReleaseWindowHandle(b_);
    }
    Recorder first_, second_;
    HWND a_, b_;
};

TEST_F(MessageQueueTest, PeekFiltersByWindowAndRangeAndKeepsOrder)
{
    ASSERT_TRUE(PostMessageA(a_, 1123, 0, 1));
    ASSERT_TRUE(PostMessageA(b_, 1123, 0, 2));
    ASSERT_TRUE(PostMessageA(a_, 1124, 0, 3));
    ASSERT_TRUE(PostMessageA(a_, 1123, 7, 4));
    ASSERT_TRUE(PostMessageA(0, 1123, 0, 5));

    TMsg msg{};
    // Without PM_REMOVE the message stays.
    ASSERT_TRUE(PeekMessageA(&msg, b_, 1123, 1123, PM_NOREMOVE));
    EXPECT_EQ(msg.lParam, 2);
    EXPECT_EQ(PendingMessageCount(), 5);

    // Window a, message 1123 only: first and fourth, in posting order.
    ASSERT_TRUE(PeekMessageA(&msg, a_, 1123, 1123, PM_REMOVE));
    EXPECT_EQ(msg.lParam, 1);
    ASSERT_TRUE(PeekMessageA(&msg, a_, 1123, 1123, PM_REMOVE));
    EXPECT_EQ((std::array{msg.wParam, WPARAM(msg.lParam)}), (std::array{WPARAM(7), WPARAM(4)}));
    EXPECT_FALSE(PeekMessageA(&msg, a_, 1123, 1123, PM_REMOVE));

    // -1: thread messages only.
    ASSERT_TRUE(PeekMessageA(&msg, HWND(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.lParam, 5);

    // 0 and 0..0: anything, first come first.
    ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.lParam, 2);
    ASSERT_TRUE(PeekMessageA(&msg, 0, 1124, 2000, PM_REMOVE));
    EXPECT_EQ(msg.lParam, 3);
    EXPECT_EQ(PendingMessageCount(), 0);
}

TEST_F(MessageQueueTest, DispatchDeliversInPostingOrderAndDropsMessagesOfDeadWindows)
{
    PostMessageA(b_, 10, 0, 0);
    PostMessageA(a_, 11, 0, 0);
    PostMessageA(b_, 12, 0, 0);
    PostMessageA(0, 13, 0, 0);
    ReleaseWindowHandle(a_);
    while (DispatchNextMessage()) {
    }
    EXPECT_TRUE(first_.received.empty());
    EXPECT_EQ(second_.received, (std::vector<UINT>{10, 12}));
    EXPECT_FALSE(PostMessageA(a_, 14, 0, 0)) << "a dead handle takes no messages";
}

// The queue's order and filters as PeekMessageA states them, over a plain
// list: the first message in posting order that passes the filters.
class TModelQueue {
public:
    void Post(HWND hwnd, UINT message, LPARAM lParam) { messages_.push_back({hwnd, message, 0, lParam}); }
    std::optional<TMsg> Peek(HWND hwnd, UINT filterMin, UINT filterMax, bool remove)
    {
        for (auto it = messages_.begin(); it != messages_.end(); ++it) {
            if (hwnd == HWND(-1) ? it->hwnd != 0 : (hwnd != 0 && it->hwnd != hwnd)) continue;
            if (!(filterMin == 0 && filterMax == 0) && (it->message < filterMin || it->message > filterMax)) continue;
            const TMsg found = *it;
            if (remove) messages_.erase(it);
            return found;
        }
        return std::nullopt;
    }
    int Count() const { return int(messages_.size()); }

private:
    std::list<TMsg> messages_;
};

std::string Describe(const std::optional<TMsg>& msg)
{
    if (!msg) return "none";
    return std::to_string(msg->hwnd) + "/" + std::to_string(msg->message) + "/" + std::to_string(msg->lParam);
}

// Posts and peeks of every kind, mixed at random (with a fixed seed), give
// what the plain list gives: the index by window and number changes
// nothing a caller can see.
TEST_F(MessageQueueTest, IndexedPeeksAgreeWithThePlainQueue)
{
    Recorder third;
    const HWND c = AllocateWindowHandle(third);
    const std::vector<HWND> windows = {0, a_, b_, c};
    const std::vector<HWND> filters = {0, HWND(-1), a_, b_, c, 0x7FFFFFFF};
    const std::vector<UINT> numbers = {1123, 1124, 1200, 15};
    TModelQueue model;
    std::mt19937 random(11);
    const auto pick = [&](const auto& values) { return values[random() % values.size()]; };
    LPARAM next = 1;
    for (int step = 0; step < 20000; ++step) {
        const unsigned action = random() % 10;
        if (action < 4) {
            const HWND hwnd = pick(windows);
            const UINT message = pick(numbers);
            const bool alive = hwnd == 0 || IsWindow(hwnd);
            ASSERT_EQ(bool(PostMessageA(hwnd, message, 0, next)), alive);
            if (alive) model.Post(hwnd, message, next++);
        } else if (action == 4 && step % 5000 == 0 && IsWindow(c)) {
            // A window goes with messages pending: they stay, and filters
            // for its handle still find them.
            ReleaseWindowHandle(c);
        } else {
            const HWND hwnd = pick(filters);
            UINT filterMin = 0, filterMax = 0;
            switch (random() % 4) {
            case 0: break;                                              // any number
            case 1: filterMin = filterMax = pick(numbers); break;       // one number
            case 2: filterMin = 1100, filterMax = 1150; break;          // a range
            case 3: filterMin = 1150, filterMax = 1100; break;          // an empty range
            }
            const bool remove = random() % 3 != 0;
            TMsg got{};
            const bool found = PeekMessageA(&got, hwnd, filterMin, filterMax, remove ? PM_REMOVE : PM_NOREMOVE);
            const std::optional<TMsg> expected = model.Peek(hwnd, filterMin, filterMax, remove);
            ASSERT_EQ(found ? Describe(got) : "none", Describe(expected))
                << "step " << step << ": peek " << hwnd << " " << filterMin << ".." << filterMax << (remove ? " remove" : "");
        }
        ASSERT_EQ(PendingMessageCount(), model.Count()) << "step " << step;
    }
    ReleaseWindowHandle(c);
}

TEST_F(MessageQueueTest, MessagesPostedWhileDrainingComeAfterThoseAlreadyThere)
{
    for (LPARAM i = 1; i <= 3; ++i) PostMessageA(a_, 1123, 0, i);
    PostMessageA(b_, 1123, 0, 10);
    std::vector<LPARAM> drained;
    TMsg msg;
    while (PeekMessageA(&msg, a_, 1123, 1123, PM_REMOVE)) {
        drained.push_back(msg.lParam);
        // The first two taken come back once more, behind the rest.
        if (msg.lParam < 3) PostMessageA(a_, 1123, 0, msg.lParam + 100);
    }
    EXPECT_EQ(drained, (std::vector<LPARAM>{1, 2, 3, 101, 102}));
    ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.lParam, 10) << "the other window's message is untouched";
    EXPECT_EQ(PendingMessageCount(), 0);
}

TEST_F(MessageQueueTest, WithoutRemovalThePeekedMessageStaysFirst)
{
    PostMessageA(a_, 1124, 0, 1);
    PostMessageA(a_, 1123, 0, 2);
    PostMessageA(a_, 1123, 0, 3);
    TMsg msg;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(PeekMessageA(&msg, a_, 1123, 1123, PM_NOREMOVE));
        EXPECT_EQ(msg.lParam, 2);
    }
    // Taken through another filter, the next peek of its number goes on
    // with the one after it.
    ASSERT_TRUE(PeekMessageA(&msg, a_, 1100, 1200, PM_REMOVE));
    EXPECT_EQ(msg.lParam, 1);
    ASSERT_TRUE(PeekMessageA(&msg, a_, 1120, 1123, PM_REMOVE));
    EXPECT_EQ(msg.lParam, 2);
    ASSERT_TRUE(PeekMessageA(&msg, a_, 1123, 1123, PM_REMOVE));
    EXPECT_EQ(msg.lParam, 3);
    EXPECT_FALSE(PeekMessageA(&msg, a_, 1123, 1123, PM_REMOVE));
}

TEST_F(MessageQueueTest, MessagesOfADestroyedWindowWaitToBeDropped)
{
    Recorder third;
    const HWND c = AllocateWindowHandle(third);
    PostMessageA(c, 20, 0, 1);
    PostMessageA(a_, 21, 0, 2);
    PostMessageA(c, 22, 0, 3);
    ReleaseWindowHandle(c);
    EXPECT_FALSE(PostMessageA(c, 23, 0, 4));
    EXPECT_EQ(PendingMessageCount(), 3);
    TMsg msg;
    ASSERT_TRUE(PeekMessageA(&msg, c, 22, 22, PM_NOREMOVE)) << "still queued under its handle";
    EXPECT_EQ(msg.lParam, 3);
    while (DispatchNextMessage()) {
    }
    EXPECT_TRUE(third.received.empty());
    EXPECT_EQ(first_.received, (std::vector<UINT>{21}));
    EXPECT_FALSE(PeekMessageA(&msg, c, 0, 0, PM_NOREMOVE));
}

}  // namespace
