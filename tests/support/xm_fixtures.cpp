/*
 * Builds a one-pattern module in memory, its note and its effects on separate channels.
 */
#include "xm_fixtures.h"

namespace testing_support {

xm::Module smallModule(int rows, const std::vector<SyncAt>& syncs)
{
    xm::Module m;
    m.name = "test";
    m.channels = 2;
    m.speed = 6;
    m.bpm = 125;
    m.orders = {0};
    xm::Pattern p(rows, 2);
    p.at(0, 0) = {49, 1, 0, 0, 0};  // C-4
    // Of two entries for one row, the later wins.
    for (const SyncAt& s : syncs) p.at(s.row, 1) = {0, 0, 0, 32, s.param};
    m.patterns = {p};
    xm::Instrument ins;
    ins.name = "square";
    xm::Sample s;
    s.name = "square";
    // One cycle, 32 values high then 32 low, so the 64-long loop repeats it whole.
    for (int i = 0; i < 64; ++i) s.data.push_back(int16_t(i < 32 ? 8000 : -8000));
    s.loop = xm::LoopType::Forward;
    s.loopStart = 0;
    s.loopLength = 64;
    ins.samples = {s};
    m.instruments = {ins};
    return m;
}

}  // namespace testing_support
