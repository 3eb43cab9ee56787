// The music and timer service: the module scanner, playback on the virtual clock with sync
// marks at their rows' instants, device detection, the frame period measurement, load errors.
#include <gtest/gtest.h>

#include <xmp.h>

#include <filesystem>
#include <system_error>

#include "music/midas.h"
#include "music/xm_scan.h"
#include "pc/data_file.h"
#include "pc/machine.h"
#include "support/bound_machine.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "support/xm_fixtures.h"

namespace {

using testing_support::BoundMachine;
using testing_support::ScratchDir;
using testing_support::smallModule;

// The scan works in place: the first call returns the marks and removes their W effects from the
// same bytes, so a second scan of those bytes must find nothing. The three marks must come back in
// row order (2, 5, 9), and a parameter used twice, 0x42, must give two entries and not one.
TEST(XmScan, FindsEveryWAndTakesItOutOfThePlayersCopy)
{
    std::vector<uint8_t> bytes = xm::encode(smallModule(16, {{2, 0x42}, {5, 0x10}, {9, 0x42}}));
    const auto scan = music::scanAndStripSyncMarks(bytes);
    ASSERT_TRUE(scan);
    ASSERT_EQ(scan->marks.size(), 3u);
    EXPECT_EQ(scan->marks[0].row, 2);
    EXPECT_EQ(scan->marks[0].channel, 1);
    EXPECT_EQ(scan->marks[0].param, 0x42);
    EXPECT_EQ(scan->marks[1].param, 0x10);
    EXPECT_EQ(scan->marks[2].row, 9);
    EXPECT_TRUE(music::scanAndStripSyncMarks(bytes)->marks.empty()) << "the copy carries no W any more";

    // An independent player, libxmp, loads the stripped bytes. This shows that the module still
    // parses after the edit, which a second scan alone would not prove.
    xmp_context ctx = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(ctx, bytes.data(), long(bytes.size())), 0);
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    // In libxmp a pattern's index gives the track number for each channel, and the track holds one
    // event per row. This looks up channel 1 of the first pattern at row 2, where the 0x42 mark
    // stood; effect and parameter must both be 0 there.
    const xmp_event& e = info.mod->xxp[0]->index[1] >= 0 ? info.mod->xxt[info.mod->xxp[0]->index[1]]->event[2]
                                                         : info.mod->xxt[0]->event[0];
    EXPECT_EQ(e.fxt, 0);
    EXPECT_EQ(e.fxp, 0);
    // The module info points into memory the context owns, so the event is read before the module
    // is released, and the context goes last.
    xmp_release_module(ctx);
    xmp_free_context(ctx);
}

TEST(XmScan, RejectsDamagedModulesWithoutReadingPastThem)
{
    // This copy stays whole: the scanner may change what it is given, so each damaged variant
    // below is made from it afresh.
    const std::vector<uint8_t> good = xm::encode(smallModule(16, {{2, 0x42}}));
    // The file header takes 60 + 276 bytes, so the first pattern's header starts at byte 336. It
    // is 9 bytes long and ends with the packed size, low byte first. Size bytes 0x20, 0x01 would
    // mean 288 bytes of data, so the pattern would end at 345 + 288 = 633.
    const size_t patternEnd = 60 + 276 + 9 + size_t(good[60 + 276 + 7] | good[60 + 276 + 8] << 8);
    // Cut anywhere in the header or the pattern: never accepted, never a read outside.
    for (size_t cut = 0; cut < patternEnd; cut += 3) {
        // The vector is built to exactly the cut length, so an index past the cut is also past the
        // vector's end, where a checking build can catch it.
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(cut));
        EXPECT_FALSE(music::scanAndStripSyncMarks(bytes)) << "cut at " << cut;
    }
    // The same length as the good module, so the refusal must come from the content and not from a
    // short file.
    std::vector<uint8_t> notXm(good.size(), 'x');
    EXPECT_FALSE(music::scanAndStripSyncMarks(notXm));
    std::vector<uint8_t> badRows = good;
    // The row count is a 16-bit value in bytes 5 and 6 of the pattern header, so both halves are
    // cleared to make it 0.
    badRows[60 + 276 + 5] = 0;  // a pattern of 0 rows
    badRows[60 + 276 + 6] = 0;
    EXPECT_FALSE(music::scanAndStripSyncMarks(badRows));
}

// Shared state for the service tests: a scratch folder, the machine now bound, and the sync marks
// heard so far. A test calls bind first, then detects a device, initialises the service and
// advances the virtual clock by hand.
struct Service : ::testing::Test {
    ScratchDir dir;
    std::vector<std::pair<uint32_t, pc::Time>> syncs;  // parameter, instant
    // The sync callback is a plain function and carries no object, so it finds the running test's
    // fixture through this pointer, which SetUp sets before each test body.
    static Service* self;

    std::unique_ptr<BoundMachine> bound;

    void SetUp() override { self = this; }
    void TearDown() override
    {
        // The service is closed while its machine still exists; the machine goes only afterwards.
        // A test that never called bind has nothing to close.
        if (bound) music::closeSound();
        bound.reset();
    }
    // Replaces the machine, so one test can run several configurations in turn. The returned
    // reference is good only until the next call.
    BoundMachine& bind(pc::MachineConfig config = {})
    {
        if (bound) music::closeSound();
        // The old machine is destroyed before the new one is built. Assigning straight over it
        // would construct the second while the first was still alive.
        bound.reset();
        bound = std::make_unique<BoundMachine>(std::move(config));
        return *bound;
    }
    // Returns the path by value. Callers that pass its c_str() directly to loadModule rely on the
    // temporary string living until the end of that full expression.
    std::string writeModule(const xm::Module& m)
    {
        const auto path = dir.path / "song.xm";
        testing_support::writeFile(path, xm::encode(m));
        return path.string();
    }
    // Notes the clock at the moment of the call, so the tests check when a mark is delivered as
    // well as its value.
    static void onSync(uint32_t value, uint32_t, uint32_t) { self->syncs.emplace_back(value, pc::machine().now()); }
};
Service* Service::self = nullptr;

TEST_F(Service, SyncMarksArriveAtTheirRowsStartAndTheSongLoops)
{
    BoundMachine& b = bind();
    music::setDefaults();
    ASSERT_TRUE(music::detectSoundDevice());
    ASSERT_EQ(music::initSound(), music::Error::Ok);
    music::Module module = nullptr;
    ASSERT_EQ(music::loadModule(writeModule(smallModule(8, {{2, 0x42}, {5, 7}})).c_str(), true, nullptr, &module),
              music::Error::Ok);
    // Taken just before playback begins, because the expected instants are measured from here.
    const pc::Time start = b.machine.now();
    const music::PlayHandle handle = music::playModule(module, 0);
    // Setting the callback needs the handle from playModule, so it comes after it, but before the
    // clock is advanced: the first mark is due 240 ms in.
    ASSERT_EQ(music::setSyncCallback(handle, onSync), music::Error::Ok);
    // 6 ticks of 20 ms a row at 125 BPM: row r starts r * 120 ms in; the 8 rows take 960 ms.
    b.machine.advanceBy(pc::fromMicroseconds(2'000'000));
    // Converts milliseconds to a sample count at 44100 Hz, then to clock time: 240 ms is 240 * 441
    // / 10 = 10584 samples. Multiplying first keeps the division exact for the times used here,
    // which are all multiples of 10.
    const auto at = [&](int64_t ms) { return pc::sampleTime(start, ms * 441 / 10, 44100); };
    const std::vector<std::pair<uint32_t, pc::Time>> expected = {
        {0x42, at(240)}, {7, at(600)}, {0x42, at(1200)}, {7, at(1560)}};
    EXPECT_EQ(syncs, expected);
    music::stopModule(module);
    EXPECT_EQ(music::freeModule(module), music::Error::Ok);
}

// A card that throws the samples away gets the music unmixed: the same calls at the same
// instants with as many samples, and the sync marks where they were.
TEST_F(Service, ACardThatDiscardsSamplesHearsTheSameTimingUnmixed)
{
    // Logs each play call as its instant and sample count, and remembers whether any sample was
    // not zero. Both runs use this one type, so only the answer of discardsSamples differs between
    // them.
    struct Card : pc::SoundCard {
        explicit Card(bool discards) : discards(discards) {}
        pc::SoundCardInfo i{"Test card", 1, {"Test type"}, 0x220, 5, 1};
        bool discards;
        std::vector<std::pair<pc::Time, size_t>> calls;
        bool heardSound = false;
        const pc::SoundCardInfo& info() const override { return i; }
        void play(pc::Time at, std::span<const int16_t> samples) override
        {
            calls.emplace_back(at, samples.size());
            for (int16_t s : samples) heardSound = heardSound || s != 0;
        }
        bool discardsSamples() const override { return discards; }
    };
    const std::string song = writeModule(smallModule(8, {{2, 0x42}, {5, 7}}));
    // Plays the song on a new machine fitted with the given card. The marks are returned as a
    // copy, so clearing them for the second run leaves the first run's result intact.
    const auto play = [&](Card& card) {
        pc::MachineConfig config;
        config.soundCards = {&card};
        BoundMachine& b = bind(config);
        syncs.clear();
        music::setDefaults();
        EXPECT_TRUE(music::detectSoundDevice());
        EXPECT_EQ(music::initSound(), music::Error::Ok);
        music::Module module = nullptr;
        EXPECT_EQ(music::loadModule(song.c_str(), true, nullptr, &module), music::Error::Ok);
        const music::PlayHandle handle = music::playModule(module, 0);
        EXPECT_EQ(music::setSyncCallback(handle, onSync), music::Error::Ok);
        b.machine.advanceBy(pc::fromMicroseconds(2'000'000));
        music::stopModule(module);
        music::freeModule(module);
        // Closed here, while the card is alive: the cards are locals of the test body and are gone
        // by the time TearDown runs.
        music::closeSound();
        return syncs;
    };
    Card mixed(false), unmixed(true);
    const auto mixedSyncs = play(mixed);
    const auto unmixedSyncs = play(unmixed);
    // The mixed run must contain real sound; otherwise the silence of the other run would prove
    // nothing.
    EXPECT_TRUE(mixed.heardSound);
    EXPECT_FALSE(unmixed.heardSound);
    EXPECT_EQ(unmixed.calls, mixed.calls);
    EXPECT_EQ(unmixedSyncs, mixedSyncs);
    // Two empty lists would also compare equal, so the count is checked: two marks in each of two
    // passes.
    EXPECT_EQ(mixedSyncs.size(), 4u);
}

TEST_F(Service, FrameCallbackRunsOncePerFrameBeforeTheRetrace)
{
    // Static, because the timer takes a plain function and a lambda that captures nothing can
    // still reach it. It is cleared so that a repeated run starts empty.
    static std::vector<pc::Time> ticks;
    ticks.clear();
    BoundMachine& b = bind();
    music::setDefaults();
    music::detectSoundDevice();
    int32_t period = 0;
    ASSERT_EQ(music::measureFramePeriod(&period), music::Error::Ok);
    EXPECT_TRUE(music::canSyncToRetrace());
    // The period is in timer ticks: the frame period divided by the dot clock gives seconds, and
    // the timer's rate turns these into ticks. One tick of error is allowed.
    EXPECT_NEAR(period, double(pc::kPitHz) * double(pc::kFramePeriod) / double(pc::kDotClockHz), 1.0);
    ASSERT_EQ(music::initSound(), music::Error::Ok);
    ASSERT_EQ(music::syncTimerToRetrace(
                  period, [] { ticks.push_back(pc::machine().now()); }, nullptr, nullptr),
              music::Error::Ok);
    // Measuring the period may already have let frames pass, so counting starts at the next one.
    // If that is frame 3, the run ends at frame 12 and covers ten frames, 3 to 12.
    const int64_t first = b.machine.framesScannedOut() + 1;
    b.machine.advanceTo((first + 9) * pc::kFramePeriod);
    ASSERT_EQ(ticks.size(), 10u);
    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i], (first + int64_t(i)) * pc::kFramePeriod - pc::kTimerLead);
    music::closeSound();
    b.machine.advanceBy(5 * pc::kFramePeriod);
    EXPECT_EQ(ticks.size(), 10u) << "closing gives the timer back";
}

TEST_F(Service, UnmeasurableRetraceFallsBackToSeventyHertz)
{
    static int count = 0;
    count = 0;
    pc::MachineConfig config;
    // On such a host the measurement still returns Ok, but with a fixed period, and
    // canSyncToRetrace reports the difference.
    config.timeSlicedHost = true;
    BoundMachine& b = bind(config);
    music::setDefaults();
    music::detectSoundDevice();
    int32_t period = 0;
    ASSERT_EQ(music::measureFramePeriod(&period), music::Error::Ok);
    EXPECT_FALSE(music::canSyncToRetrace());
    EXPECT_EQ(period, pc::kPitHz / 70);
    ASSERT_EQ(music::initSound(), music::Error::Ok);
    ASSERT_EQ(music::syncTimerToRetrace(
                  period, [] { ++count; }, nullptr, nullptr),
              music::Error::Ok);
    b.machine.advanceBy(pc::fromMicroseconds(1'000'000));
    // The period is rounded down, so 70 of them take at most kPitHz ticks, with fewer than 70
    // ticks left over. The 70th firing thus falls within the second and the 71st after it.
    EXPECT_EQ(count, 70);
}

TEST_F(Service, DetectionTakesTheFittedCardThenTheSilentDeviceThenNothing)
{
    // Declared outside the blocks, because the configuration holds only a pointer to the card.
    struct Card : pc::SoundCard {
        pc::SoundCardInfo i{"Test card", 1, {"Test type"}, 0x220, 5, 1};
        const pc::SoundCardInfo& info() const override { return i; }
        void play(pc::Time, std::span<const int16_t>) override {}
    } card;
    {
        pc::MachineConfig config;
        config.soundCards = {&card};
        bind(config);
        ASSERT_TRUE(music::detectSoundDevice());
        EXPECT_EQ(music::soundDeviceInUse()->description, "Test card");
        EXPECT_EQ(music::soundDeviceInUse()->port, 0x220);
    }
    {
        // With no card fitted, detection still succeeds and reports card type 0, the silent
        // device, which the default configuration offers.
        bind();
        ASSERT_TRUE(music::detectSoundDevice());
        EXPECT_EQ(music::soundDeviceInUse()->cardType, 0);
    }
    {
        pc::MachineConfig config;
        // With the silent device gone too, detection fails, and initSound must then refuse with
        // its own error code.
        config.silentSoundDevice = false;
        bind(config);
        EXPECT_FALSE(music::detectSoundDevice());
        EXPECT_EQ(music::initSound(), music::Error::NoSoundDevice);
    }
}

TEST_F(Service, LoadErrorsNameWhatWentWrong)
{
    bind();
    music::setDefaults();
    music::detectSoundDevice();
    ASSERT_EQ(music::initSound(), music::Error::Ok);
    testing_support::writeFile(dir.path / "text.xm", std::vector<uint8_t>(2000, 'a'));
    std::filesystem::create_directory(dir.path / "folder.xm");
    // A file that opens but cannot be read: this process's memory, whose first page is never
    // mapped, where the system shows it as a file and a link can lead to it (Wine shows
    // Linux's, but makes no such link).
    std::error_code noLink;
    // The error_code overload reports a failed link instead of throwing, so a system that cannot
    // make it skips just this one case.
    if (std::filesystem::exists("/proc/self/mem"))
        std::filesystem::create_symlink("/proc/self/mem", dir.path / "unread.xm", noLink);
    const bool unreadable = std::filesystem::exists("/proc/self/mem") && !noLink;
    // One byte more than the service loads, sparse.
    testing_support::writeFile(dir.path / "huge.xm", {});
    std::filesystem::resize_file(dir.path / "huge.xm", pc::kMaxFileBytes + 1);
    struct Case {
        std::string file;
        int code;
        const char* text;
        music::Cause cause;
    };
    const Case cases[] = {
        {"missing.xm", music::Error::FileOpen, "Unable to open file", music::Cause::None},
        {"text.xm", music::Error::InvalidModule, "Invalid module file", music::Cause::None},
        {"folder.xm", music::Error::FileOpen, "Unable to open file", music::Cause::None},
        {"unread.xm", music::Error::FileRead, "Unable to read file", music::Cause::None},
        // The show's line says only "Not enough memory": the cause says what the host may tell.
        {"huge.xm", music::Error::OutOfMemory, "Not enough memory", music::Cause::ModuleTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.file == "unread.xm" && !unreadable) continue;
        const std::string path = (dir.path / c.file).string();
        // Starts null and must still be null after each refusal.
        music::Module module = nullptr;
        EXPECT_EQ(music::loadModule(path.c_str(), true, nullptr, &module), c.code);
        EXPECT_STREQ(music::errorText(c.code), c.text);
        EXPECT_EQ(module, nullptr);
        const music::Failure& failure = music::loadFailure();
        EXPECT_EQ(failure.code, c.code);
        EXPECT_EQ(failure.cause, c.cause);
        EXPECT_EQ(failure.module, path);
        // The size limit is filled in only when the size was the cause; for every other refusal it
        // stays 0.
        EXPECT_EQ(failure.largestModuleBytes, c.cause == music::Cause::ModuleTooLarge ? pc::kMaxFileBytes : 0u);
    }
    music::Module module = nullptr;
    // This load follows the refusal of huge.xm, so the recorded code has to change from
    // OutOfMemory back to Ok.
    ASSERT_EQ(music::loadModule(writeModule(smallModule(8, {})).c_str(), true, nullptr, &module), music::Error::Ok);
    EXPECT_EQ(music::loadFailure().code, music::Error::Ok) << "a load that succeeds clears the last refusal";
}

// The failure that ends the program is the host's to read afterwards, the load's cause with it
// when the load was what failed; setting the service up again forgets it.
TEST_F(Service, TheFailureThatEndsTheProgramIsKept)
{
    bind();
    music::setDefaults();
    music::detectSoundDevice();
    ASSERT_EQ(music::initSound(), music::Error::Ok);
    testing_support::writeFile(dir.path / "huge.xm", {});
    std::filesystem::resize_file(dir.path / "huge.xm", pc::kMaxFileBytes + 1);
    struct Case {
        const char* name;
        int code;  // the code the show ends with
        music::Cause cause;
    };
    // Both cases make the same load fail first. Ending with the load's own code carries its cause
    // along; ending with an unrelated code must not pick up the cause of the earlier load.
    const Case cases[] = {
        {"the load's own code", music::Error::OutOfMemory, music::Cause::ModuleTooLarge},
        {"another call's code", music::Error::InvalidHandle, music::Cause::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds at the start of every pass, because setDefaults at the end of the pass before has
        // cleared the kept failure.
        EXPECT_EQ(music::exitFailure().code, music::Error::Ok);
        music::Module module = nullptr;
        music::loadModule((dir.path / "huge.xm").string().c_str(), true, nullptr, &module);
        // The exit leaves as an exception with status 255. Catching it lets the test go on and
        // read what was kept.
        try {
            music::soundErrorExit(c.code);
        } catch (const pc::ProgramExit& exit) {
            EXPECT_EQ(exit.status, 255);
        }
        EXPECT_EQ(music::exitFailure().code, c.code);
        EXPECT_EQ(music::exitFailure().cause, c.cause);
        music::setDefaults();
        EXPECT_EQ(music::exitFailure().code, music::Error::Ok);
        // The service must start again after an exit without a new detection, which also readies
        // it for the next case.
        ASSERT_EQ(music::initSound(), music::Error::Ok);
    }
}

}  // namespace
