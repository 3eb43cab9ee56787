#pragma once
// Small XM modules for tests.
#include <cstdint>
#include <vector>

#include "xm_writer.h"

namespace testing_support {

// Two channels, speed 6, BPM 125 (one tick = 20 ms), one pattern of `rows` rows with a short
// looped square wave on channel 0 at row 0, and W effects on channel 1 at the given rows.
struct SyncAt {
    int row;
    uint8_t param;
};
xm::Module smallModule(int rows, const std::vector<SyncAt>& syncs);

}  // namespace testing_support
