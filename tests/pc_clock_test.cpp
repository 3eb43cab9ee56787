// Virtual time: retrace edges, idle skipping, timer interrupts, the period PC's pacing, keys.
#include <gtest/gtest.h>

#include "display/vga.h"
#include "support/bound_machine.h"

namespace {

using testing_support::BoundMachine;
// Each machine's clock starts at 0 and frame n is scanned out at n * kPeriod, so the tests below
// can state their instants as multiples of it.
constexpr pc::Time kPeriod = pc::kFramePeriod;

TEST(Retrace, WaitReturnsAtTheStartOfTheNextRetraceEvenFromInsideOne)
{
    struct Case {
        pc::Time from;
        pc::Time returnsAt;
    };
    const Case cases[] = {
        {0, kPeriod},                                 // before the first retrace
        {kPeriod + 100, 2 * kPeriod},                 // inside a retrace: that one is let pass
        {kPeriod + pc::kRetraceLength, 2 * kPeriod},  // just after it
        {2 * kPeriod - 1, 2 * kPeriod},
    };
    for (const Case& c : cases) {
        // A new machine for each case, since the clock must start again from 0 to reach an earlier
        // instant.
        BoundMachine b;
        b.machine.advanceTo(c.from);
        display::waitRetrace();
        EXPECT_EQ(b.machine.now(), c.returnsAt) << "from " << c.from;
    }
}

TEST(Retrace, SuccessiveWaitsPassOneRetraceEachAndScanOutEveryFrame)
{
    BoundMachine b;
    std::vector<pc::Time> scans;
    b.host.onFrame = [&](pc::Machine&, int64_t, pc::Time at) { scans.push_back(at); };
    // Each wait ends at the start of a retrace, so the next one begins inside it and must go on to
    // the following retrace. Returning at once would leave the clock short of 60 periods.
    for (int i = 0; i < 60; ++i) display::waitRetrace();
    EXPECT_EQ(b.machine.now(), 60 * kPeriod);
    ASSERT_EQ(scans.size(), 60u);
    for (size_t i = 0; i < scans.size(); ++i) EXPECT_EQ(scans[i], pc::Time(i + 1) * kPeriod);
}

TEST(Timer, RetraceLockedTimerFiresAFixedLeadBeforeEachScanOut)
{
    BoundMachine b;
    // Timer firings (T) and scan-outs (S) share one list, so the comparison checks their order as
    // well as their instants.
    std::vector<std::pair<char, pc::Time>> events;
    b.host.onFrame = [&](pc::Machine& m, int64_t, pc::Time) { events.emplace_back('S', m.now()); };
    b.machine.systemTimer().setHandler([&] { events.emplace_back('T', b.machine.now()); });
    b.machine.systemTimer().startRetraceLocked(b.machine.now());
    // The end instant is included: the scan-out at exactly 3 * kPeriod is expected.
    b.machine.advanceTo(3 * kPeriod);
    const std::vector<std::pair<char, pc::Time>> expected = {{'T', kPeriod - pc::kTimerLead},     {'S', kPeriod},
                                                             {'T', 2 * kPeriod - pc::kTimerLead}, {'S', 2 * kPeriod},
                                                             {'T', 3 * kPeriod - pc::kTimerLead}, {'S', 3 * kPeriod}};
    EXPECT_EQ(events, expected);
}

TEST(Timer, AFiringAtTheInstantOfAScanOutRunsBeforeIt)
{
    // What the handler does at that instant (a fade step, a border flash) is in that frame.
    BoundMachine b;
    std::vector<std::pair<char, pc::Time>> events;
    b.host.onFrame = [&](pc::Machine& m, int64_t, pc::Time) { events.emplace_back('S', m.now()); };
    b.machine.systemTimer().setHandler([&] { events.emplace_back('T', b.machine.now()); });
    constexpr int64_t kTicks = 100;
    // Stops 100 timer ticks short of the first scan-out, so a timer with a period of 100 ticks,
    // started here, first fires at the very instant of that scan-out.
    b.machine.advanceTo(kPeriod - pc::fromPitTicks(kTicks));
    b.machine.systemTimer().startPeriodic(b.machine.now(), kTicks);
    b.machine.advanceTo(kPeriod);
    const std::vector<std::pair<char, pc::Time>> expected = {{'T', kPeriod}, {'S', kPeriod}};
    EXPECT_EQ(events, expected);
}

TEST(Timer, HandlersCannotMoveTheClock)
{
    BoundMachine b;
    // No clock reading here can be -1, so the final check also proves that the handler ran.
    pc::Time inside = -1;
    b.machine.systemTimer().setHandler([&] {
        // In the main flow these calls may cost time. Inside the handler the clock must still read
        // the instant of the firing, one timer lead before the scan-out.
        pc::Regs r;
        r.eax = 0x0B00;  // a key test costs time only in the main flow
        pc::int86(0x21, r);
        pc::inp(0x3DA);
        pc::inp(0x3DA);  // a repeated poll does not skip ahead either
        inside = b.machine.now();
    });
    b.machine.systemTimer().startRetraceLocked(0);
    b.machine.advanceTo(kPeriod);
    EXPECT_EQ(inside, kPeriod - pc::kTimerLead);
}

TEST(Pacing, UnpacedFrameCopiesAreEachShownOnce)
{
    for (const bool unthrottled : {false, true}) {
        pc::MachineConfig config;
        config.unthrottled = unthrottled;
        BoundMachine b(config);
        display::setVideoMode(0x13);
        std::vector<uint8_t> shown;
        // The first byte of video memory identifies the copy on screen, since each frame below
        // carries its number in its first pixel.
        b.host.onFrame = [&](pc::Machine& m, int64_t, pc::Time) { shown.push_back(*m.memory().at(0xA0000, 1)); };
        display::ScreenBuffer frame{};
        for (uint8_t i = 1; i <= 10; ++i) {
            frame[0] = i;
            display::showScreenBuffer(frame.data());
        }
        if (unthrottled) {
            EXPECT_EQ(b.machine.now(), 0);
            EXPECT_TRUE(shown.empty());
        } else {
            // The first copy goes through at time 0, and each later one waits until the copy
            // before it has been scanned out. Ten copies therefore take nine periods, and the
            // tenth is not shown yet.
            EXPECT_EQ(shown, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
            EXPECT_EQ(b.machine.now(), 9 * kPeriod);
        }
    }
}

TEST(Pacing, RetracePacedCopiesNeverWait)
{
    BoundMachine b;
    display::setVideoMode(0x13);
    display::ScreenBuffer frame{};
    for (int i = 0; i < 5; ++i) {
        display::waitRetrace();
        display::showScreenBuffer(frame.data());
    }
    // The five waits account for all the time passed; a copy made just after a retrace adds none.
    EXPECT_EQ(b.machine.now(), 5 * kPeriod);
}

TEST(Keyboard, KeyTestCostsAMillisecondInTheMainFlowAndLeavesTheKey)
{
    for (const bool unthrottled : {false, true}) {
        pc::MachineConfig config;
        config.unthrottled = unthrottled;
        BoundMachine b(config);
        b.machine.keyboard().press(pc::keys::kSpace);
        pc::Regs r;
        for (int i = 0; i < 3; ++i) {
            // Set again on every pass, because the call returns its answer in AL, the low byte of
            // this register.
            r.eax = 0x0B00;
            pc::int86(0x21, r);
            EXPECT_EQ(r.al(), 0xFF);
        }
        // Three tests cost 3 ms of virtual time, or none when unthrottled. The answer was 0xFF
        // each time, so testing does not take the key.
        EXPECT_EQ(b.machine.now(), unthrottled ? 0 : 3 * pc::fromMicroseconds(1000));
    }
}

TEST(Keyboard, ExtendedKeyArrivesAsZeroThenItsScanCode)
{
    BoundMachine b;
    b.machine.keyboard().press(pc::keys::kUp);
    pc::Regs r;
    // Function 8 reads one byte and takes it from the keyboard; function 0x0B below only asks
    // whether one is waiting. An extended key therefore needs two reads, the first giving 0 and
    // the second the scan code, 0x48 for Up.
    r.eax = 0x0800;
    pc::int86(0x21, r);
    EXPECT_EQ(r.al(), 0);
    r.eax = 0x0B00;
    pc::int86(0x21, r);
    EXPECT_EQ(r.al(), 0xFF) << "the second half still counts as a waiting key";
    r.eax = 0x0800;
    pc::int86(0x21, r);
    EXPECT_EQ(r.al(), 0x48);
    r.eax = 0x0B00;
    pc::int86(0x21, r);
    // Both halves have been read, so nothing is waiting any more.
    EXPECT_EQ(r.al(), 0);
}

TEST(Keyboard, ReadingWaitsFramesForAScriptedKeyAndFailsWhenNoneCanCome)
{
    BoundMachine b;
    b.host.pressAt(5, pc::keys::kEnter);
    pc::Regs r;
    r.eax = 0x0800;
    // No key is there yet, so the read itself lets frames pass until the host presses Enter at
    // frame 5, and then returns its code, 13.
    pc::int86(0x21, r);
    EXPECT_EQ(r.al(), 13);
    EXPECT_EQ(b.machine.framesScannedOut(), 5);
    r.eax = 0x0800;
    // The script has no further key, so the read throws instead of running the clock forever.
    EXPECT_THROW(pc::int86(0x21, r), pc::WaitsForeverForKey);
}

}  // namespace
