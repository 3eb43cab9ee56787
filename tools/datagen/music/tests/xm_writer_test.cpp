// The writer is judged by a real player: libxmp must read back what was written.
#include "xm_writer.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// Samples are held as 16-bit values either way. For an 8-bit sample they stay within -128 to 127,
// the range the writer insists on.
xm::Sample rampSample(size_t frames, bool eightBit)
{
    xm::Sample s;
    s.name = eightBit ? "ramp8" : "ramp16";
    s.eightBit = eightBit;
    for (size_t i = 0; i < frames; ++i) {
        // Steep steps and both signs, so that delta wrap-around is exercised.
        const int v = eightBit ? int((i * 77) % 256) - 128 : int((i * 20011) % 65536) - 32768;
        // The 8-bit values begin -128, -51, 26, 103, -76. The last step is -179, which does not
        // fit a signed byte, so its delta has to wrap. The 16-bit values do the same at frame 4,
        // falling from 27265 to -18260.
        s.data.push_back(int16_t(v));
    }
    return s;
}

// Two patterns of different lengths, an instrument with a looped 16-bit sample and envelopes,
// one with two 8-bit samples split across the keyboard, and one without samples.
xm::Module smallModule()
{
    xm::Module m;
    m.name = "writer test";
    m.channels = 4;
    m.speed = 5;
    m.bpm = 130;
    // Pattern 0 is played twice, so the list of orders is longer than the list of patterns and the
    // two counts cannot be mixed up unnoticed.
    m.orders = {0, 1, 0};
    m.restartPosition = 1;

    xm::Pattern a(16, 4);
    // The fields are note, instrument, volume column, effect and parameter.
    a.at(0, 0) = {49, 1, 0x40, 0x0C, 0x20};  // every field set: stored unpacked
    a.at(4, 1) = {37, 2, 0, 0, 0};
    a.at(8, 2) = {0, 0, 0, 32, 0x42};  // W alone
    a.at(12, 0) = {97, 0, 0, 0, 0};    // key off
    a.at(15, 3) = {0, 0, 0x30, 0, 0};
    xm::Pattern b(32, 4);
    // The last row of the last channel: a row or channel count that is off by one would lose this
    // cell.
    b.at(31, 3) = {61, 2, 0, 0x0F, 0x03};
    m.patterns = {a, b};

    xm::Instrument lead;
    lead.name = "lead";
    xm::Sample s = rampSample(1000, false);
    s.loop = xm::LoopType::Forward;
    // The loop ends at frame 800 of 1000, so there is data behind it as well as before it.
    s.loopStart = 200;
    s.loopLength = 600;
    s.volume = 50;
    s.relativeNote = -12;
    s.finetune = 16;
    s.panning = 100;
    lead.samples = {s};
    // Each point is a tick and a value. The three numbers after the points are the sustain point,
    // loop start and loop end, and -1 turns one off: this envelope sustains at point 2 without
    // looping, while the panning one loops from point 0 to 2 without sustaining.
    lead.volumeEnvelope = {{{0, 64}, {10, 40}, {30, 40}, {60, 0}}, 2, -1, -1};
    lead.panningEnvelope = {{{0, 32}, {20, 48}, {40, 16}}, -1, 0, 2};
    lead.fadeout = 0x200;

    xm::Instrument split;
    split.name = "split";
    // With an odd number of bytes, any padding between samples would shift the next sample's data
    // and show up in the comparison.
    xm::Sample lo = rampSample(301, true);
    xm::Sample hi = rampSample(77, true);
    hi.loop = xm::LoopType::PingPong;
    hi.loopStart = 10;
    hi.loopLength = 50;
    split.samples = {lo, hi};
    // The map counts from 0 while notes count from 1, so entries 48 to 95 give notes 49 to 96 the
    // second sample.
    for (size_t n = 48; n < 96; ++n) split.noteSample[n] = 1;

    xm::Instrument empty;
    empty.name = "empty";
    m.instruments = {lead, split, empty};
    return m;
}

// A failed ASSERT returns from the test at once, and the destructor still releases the module and
// then the context.
struct XmpContext {
    xmp_context ctx = xmp_create_context();
    ~XmpContext()
    {
        xmp_release_module(ctx);
        xmp_free_context(ctx);
    }
};

// `i` counts frames, not bytes. libxmp holds sample data as unsigned bytes, so an 8-bit value
// needs the cast to get its sign back: 200 becomes -56.
int16_t frameOf(const xmp_sample& s, int i)
{
    if (s.flg & XMP_SAMPLE_16BIT) return reinterpret_cast<const int16_t*>(s.data)[i];
    return int8_t(s.data[i]);
}

TEST(XmWriter, LibxmpReadsBackEveryPart)
{
    const xm::Module m = smallModule();
    std::vector<uint8_t> bytes = xm::encode(m);
    XmpContext x;
    ASSERT_EQ(xmp_load_module_from_memory(x.ctx, bytes.data(), long(bytes.size())), 0);
    xmp_module_info info{};
    xmp_get_module_info(x.ctx, &info);
    // The module belongs to the context, so this reference is good only as long as `x` lives.
    const xmp_module& mod = *info.mod;

    EXPECT_STREQ(mod.name, "writer test");
    EXPECT_EQ(mod.chn, 4);
    EXPECT_GE(mod.pat, 2);  // libxmp may add a blank pattern of its own
    EXPECT_EQ(mod.ins, 3);
    EXPECT_EQ(mod.smp, 3);
    EXPECT_EQ(mod.len, 3);
    EXPECT_EQ(mod.rst, 1);
    EXPECT_EQ(mod.spd, 5);
    EXPECT_EQ(mod.bpm, 130);
    EXPECT_EQ(mod.xxo[0], 0);
    EXPECT_EQ(mod.xxo[1], 1);
    EXPECT_EQ(mod.xxo[2], 0);
    EXPECT_EQ(mod.xxp[0]->rows, 16);
    EXPECT_EQ(mod.xxp[1]->rows, 32);

    // Cells: libxmp counts notes from C-0 one octave lower than the file and keeps the
    // volume column offset by 10h.
    auto event = [&](int pat, int row, int ch) -> const xmp_event& {
        // libxmp stores each channel of a pattern as a track of its own. The pattern's index table
        // gives the track number, and the track holds the events by row.
        return mod.xxt[mod.xxp[pat]->index[ch]]->event[row];
    };
    EXPECT_EQ(event(0, 0, 0).note, 49 + 12);
    EXPECT_EQ(event(0, 0, 0).ins, 1);
    // The extra 1 leaves 0 free to mean "no volume", so 40h in the file arrives as 31h.
    EXPECT_EQ(event(0, 0, 0).vol, 0x40 - 0x10 + 1);
    EXPECT_EQ(event(0, 0, 0).fxt, 0x0C);
    EXPECT_EQ(event(0, 0, 0).fxp, 0x20);
    EXPECT_EQ(event(0, 4, 1).note, 37 + 12);
    EXPECT_EQ(event(0, 4, 1).ins, 2);
    EXPECT_EQ(event(0, 12, 0).note, XMP_KEY_OFF);
    EXPECT_EQ(event(0, 15, 3).vol, 0x30 - 0x10 + 1);
    EXPECT_EQ(event(0, 15, 3).note, 0);
    // A cell that was never set must stay empty, which shows that fields do not leak in from the
    // row above.
    EXPECT_EQ(event(0, 1, 0).note, 0);
    EXPECT_EQ(event(1, 31, 3).note, 61 + 12);
    EXPECT_EQ(event(1, 31, 3).fxt, 0x0F);
    EXPECT_EQ(event(1, 31, 3).fxp, 0x03);

    // Instruments and envelopes.
    const xmp_instrument& lead = mod.xxi[0];
    EXPECT_STREQ(lead.name, "lead");
    ASSERT_EQ(lead.nsm, 1);
    EXPECT_EQ(lead.rls, 0x200 * 2);  // libxmp keeps fadeout at twice the file's scale
    EXPECT_EQ(lead.aei.npt, 4);
    EXPECT_TRUE(lead.aei.flg & XMP_ENVELOPE_ON);
    EXPECT_TRUE(lead.aei.flg & XMP_ENVELOPE_SUS);
    EXPECT_FALSE(lead.aei.flg & XMP_ENVELOPE_LOOP);
    EXPECT_EQ(lead.aei.sus, 2);
    // Points lie in one flat array, tick then value, so point n sits at 2n and 2n + 1. Index 7 is
    // the value of the fourth and last point.
    EXPECT_EQ(lead.aei.data[2], 10);  // point 1: tick, value
    EXPECT_EQ(lead.aei.data[3], 40);
    EXPECT_EQ(lead.aei.data[7], 0);
    EXPECT_EQ(lead.pei.npt, 3);
    EXPECT_TRUE(lead.pei.flg & XMP_ENVELOPE_LOOP);
    EXPECT_EQ(lead.pei.lps, 0);
    EXPECT_EQ(lead.pei.lpe, 2);
    EXPECT_EQ(lead.sub[0].vol, 50);
    EXPECT_EQ(lead.sub[0].xpo, -12);
    EXPECT_EQ(lead.sub[0].pan, 100);

    const xmp_instrument& split = mod.xxi[1];
    ASSERT_EQ(split.nsm, 2);
    // Entries 47 and 48 are the two sides of the split, where an error of one would show.
    EXPECT_EQ(split.map[47 + 12].ins, 0);  // the same octave shift as the notes
    EXPECT_EQ(split.map[48 + 12].ins, 1);
    EXPECT_EQ(mod.xxi[2].nsm, 0);

    // Sample data must survive the delta coding bit for bit.
    const xm::Sample* written[] = {&m.instruments[0].samples[0], &m.instruments[1].samples[0],
                                   &m.instruments[1].samples[1]};
    // libxmp numbers samples straight through all instruments, so the split instrument's two are 1
    // and 2, matching the order of `written`.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const xmp_sample& s = mod.xxs[i];
        const xm::Sample& w = *written[i];
        ASSERT_EQ(s.len, int(w.data.size()));
        EXPECT_EQ(bool(s.flg & XMP_SAMPLE_16BIT), !w.eightBit);
        EXPECT_EQ(bool(s.flg & XMP_SAMPLE_LOOP), w.loop != xm::LoopType::None);
        // A ping-pong loop sets the plain loop flag as well, so both checks hold for it.
        EXPECT_EQ(bool(s.flg & XMP_SAMPLE_LOOP_BIDIR), w.loop == xm::LoopType::PingPong);
        if (w.loop != xm::LoopType::None) {
            EXPECT_EQ(s.lps, int(w.loopStart));
            // The loop end is exclusive: 200 + 600 gives 800.
            EXPECT_EQ(s.lpe, int(w.loopStart + w.loopLength));
        }
        // Past a loop's end libxmp keeps its own copy of the loop for interpolation.
        const int compared = w.loop == xm::LoopType::None ? s.len : s.lpe;
        // The fatal check stops at the first wrong frame, since one bad delta would spoil all
        // frames after it.
        for (int f = 0; f < compared; ++f) ASSERT_EQ(frameOf(s, f), w.data[size_t(f)]) << "frame " << f;
    }
}

TEST(XmWriter, PacksCellsTheFastTrackerWay)
{
    xm::Module m;
    m.channels = 2;
    m.orders = {0};
    m.instruments.resize(1);
    xm::Pattern p(2, 2);
    p.at(0, 0) = {1, 1, 0x10, 1, 1};
    p.at(1, 1) = {0, 0, 0, 32, 0x42};
    m.patterns = {p};
    const std::vector<uint8_t> bytes = xm::encode(m);

    // The file header takes 60 bytes and the part counted by its size field 276, which is 20 bytes
    // of settings and the 256-byte order table.
    const size_t at = 60 + 276;
    // Must be fatal, because the iterators below would otherwise run past the end of the bytes.
    ASSERT_GE(bytes.size(), at + 9 + 10);
    const std::vector<uint8_t> header(bytes.begin() + long(at), bytes.begin() + long(at) + 9);
    // Header length 9 in four bytes, packing type 0, 2 rows, then 10 bytes of packed data.
    EXPECT_EQ(header, (std::vector<uint8_t>{9, 0, 0, 0, 0, 2, 0, 10, 0}));
    const std::vector<uint8_t> packed(bytes.begin() + long(at) + 9, bytes.begin() + long(at) + 19);
    // Row by row: the full cell takes five plain bytes, the two empty ones 80h each, and the
    // effect-only cell the mask 98h (80h + 08h + 10h) with its two values. That makes 5 + 1 + 1 +
    // 3 = 10.
    EXPECT_EQ(packed, (std::vector<uint8_t>{1, 1, 0x10, 1, 1, 0x80, 0x80, 0x98, 32, 0x42}));
    // The short instrument header is a 4-byte size, a 22-byte name, one type byte and a 2-byte
    // sample count, 29 in all.
    EXPECT_EQ(bytes.size(), at + 19 + 29);  // one instrument without samples
}

TEST(XmWriter, RefusesModulesItCannotWrite)
{
    // Many of these sit one step past a limit: restart 3 with three orders, instrument 4 with
    // three instruments, sustain point 4 with four points, and a loop of 200 + 801 frames in a
    // sample of 1000. Changing smallModule() can therefore turn a fault into a valid module.
    const std::vector<std::pair<const char*, std::function<void(xm::Module&)>>> faults = {
        {"odd channels", [](xm::Module& m) { m.channels = 3; }},
        {"no orders", [](xm::Module& m) { m.orders.clear(); }},
        {"order past patterns", [](xm::Module& m) { m.orders.push_back(2); }},
        {"restart past end", [](xm::Module& m) { m.restartPosition = 3; }},
        {"long name", [](xm::Module& m) { m.name = "twenty-one characters"; }},
        {"pattern width", [](xm::Module& m) { m.patterns[1] = xm::Pattern(32, 6); }},
        {"missing instrument", [](xm::Module& m) { m.patterns[0].at(1, 1).instrument = 4; }},
        {"note past key off", [](xm::Module& m) { m.patterns[0].at(1, 1).note = 98; }},
        {"13 envelope points",
         [](xm::Module& m) {
             // Each added point comes one tick after the one before, so the ticks keep rising and
             // only the number of points is wrong.
             auto& pts = m.instruments[0].volumeEnvelope.points;
             while (pts.size() < 13) pts.push_back({uint16_t(pts.back().tick + 1), 0});
         }},
        {"ticks not rising", [](xm::Module& m) { m.instruments[0].volumeEnvelope.points[2].tick = 10; }},
        {"sustain past points", [](xm::Module& m) { m.instruments[0].volumeEnvelope.sustainPoint = 4; }},
        {"loop past data", [](xm::Module& m) { m.instruments[0].samples[0].loopLength = 801; }},
        {"8-bit overflow", [](xm::Module& m) { m.instruments[1].samples[0].data[3] = 128; }},
        {"map to missing sample", [](xm::Module& m) { m.instruments[1].noteSample[95] = 2; }},
    };
    // The untouched module must be accepted, or the throws below would prove nothing about the
    // single change each one makes.
    EXPECT_NO_THROW(xm::encode(smallModule()));
    for (const auto& [what, breakIt] : faults) {
        // A fresh module for each fault keeps them from adding up. Only std::invalid_argument
        // passes; an exception of another type is a failure.
        xm::Module m = smallModule();
        breakIt(m);
        EXPECT_THROW(xm::encode(m), std::invalid_argument) << what;
    }
}

}  // namespace
