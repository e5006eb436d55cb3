// The per-thread message queue: posting, peeking with handle and range
// filters, and dispatch in posting order.
#include <gtest/gtest.h>

#include "platform/base/Windows.h"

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

}  // namespace
