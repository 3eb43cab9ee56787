#pragma once
// A 320x200 frame with a marked margin before and after it, to see any write beyond the frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>

#include "display/vga.h"

namespace testing_support {

struct GuardedFrame {
    static constexpr uint8_t kMark = 0xAA;
    std::array<uint8_t, 4096> before;
    display::ScreenBuffer frame;
    std::array<uint8_t, 4096> after;

    GuardedFrame()
    {
        before.fill(kMark);
        frame.fill(0);
        after.fill(kMark);
    }
    bool marginsIntact() const
    {
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i] != kMark || after[i] != kMark) return false;
        return true;
    }
    uint8_t at(int32_t row, int32_t column) const { return frame[size_t(row * 320 + column)]; }
    // (row, column) of every pixel that is not 0.
    std::set<std::pair<int32_t, int32_t>> written() const
    {
        std::set<std::pair<int32_t, int32_t>> pixels;
        for (int32_t i = 0; i < 64000; ++i)
            if (frame[size_t(i)] != 0) pixels.insert({i / 320, i % 320});
        return pixels;
    }
};

}  // namespace testing_support
