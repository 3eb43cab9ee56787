// A host's frames between scan-out and the wall clock: which one is shown, which are dropped.
#include <gtest/gtest.h>

#include <vector>

#include "host/common/frame_queue.h"

namespace {

// Frames scanned out at 1, 2, 3, ... carry their number as their one byte of picture; their
// display frames are 101, 102, 103, ...
host::FrameQueue queueOf(size_t capacity, int frames)
{
    host::FrameQueue q(capacity);
    for (int i = 1; i <= frames; ++i) q.push(i, 100 + i).rgb = {uint8_t(i)};
    return q;
}

TEST(FrameQueue, TheNewestDueFrameIsShownAndTheOlderDueOnesGo)
{
    struct Case {
        const char* what;
        int pushed;
        pc::Time dueUpTo;
        int shown;        // 0: none is due
        pc::Time nextAt;  // the oldest still waiting, 0: none
    };
    const Case cases[] = {
        {"nothing due yet", 3, 0, 0, 1},
        {"the one due frame", 3, 1, 1, 2},
        {"two due: the newer", 3, 2, 2, 3},
        {"all due", 3, 3, 3, 0},
        {"full, one more: the oldest went", 5, 1, 0, 2},
        {"full, one more, all due: the newest", 5, 9, 5, 0},
        {"a full queue keeps its newest frames", 7, 4, 4, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::FrameQueue q = queueOf(4, c.pushed);
        pc::Picture shown;
        shown.rgb = {0};
        int64_t frame = 0;
        const bool took = q.takeNewestDue([&](pc::Time at) { return at <= c.dueUpTo; }, shown, &frame);
        EXPECT_EQ(took, c.shown != 0);
        EXPECT_EQ(shown.rgb, std::vector<uint8_t>{uint8_t(c.shown)});
        EXPECT_EQ(frame, took ? 100 + c.shown : 0) << "the display frame travels with its picture";
        if (c.nextAt == 0) {
            EXPECT_TRUE(q.empty());
        } else {
            ASSERT_FALSE(q.empty());
            EXPECT_EQ(q.nextAt(), c.nextAt);
            EXPECT_EQ(q.size(), size_t(c.pushed - c.nextAt + 1)) << "the frames after it wait, none lost";
        }
    }
}

}  // namespace
