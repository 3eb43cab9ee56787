// Whole effect scenes on a fresh machine with the generated data: what reaches video memory and
// the DAC at each display frame, how long each lasts, and what each leaves behind.
#include <gtest/gtest.h>

#include <cstring>

#include "display/frame.h"
#include "effects/blobs.h"
#include "effects/credits.h"
#include "effects/dragon.h"
#include "effects/logo.h"
#include "pc/machine.h"
#include "show/show.h"
#include "support/assets_fixtures.h"
#include "support/needs.h"

namespace {

namespace fs = std::filesystem;
using testing_support::AssetsDir;
using testing_support::BoundMachine;

// Each test gets its own machine and its own scratch data folder, but the effects and display
// state are globals that outlive both. SetUp therefore clears the shared screen buffer, and each
// test resets the other globals its scene depends on before running it. The tests watch a scene
// through the host's onFrame hook while it runs, then check what it left behind.
struct Scene : ::testing::Test {
    AssetsDir dir;
    // Must stay declared after dir, because members are built in declaration order and this
    // initialiser calls dir.config().
    BoundMachine b{dir.config()};
    // Reads the test's own copy, so expected pixels come from the same bytes the scene loads. It
    // works only once SetUp has copied the files.
    std::vector<uint8_t> rawFile(const char* name)
    {
        return testing_support::readBytes(dir.scratch.path / "data" / name);
    }

    void SetUp() override
    {
        const fs::path data = testing_support::generatedDataDir();
        VEXALINE_NEEDS(!data.empty(), "no generated data");
        for (const char* name : {"vexaline.raw", "vexaline.pal", "dragon.raw", "dragon.pal", "blob.x", "colblob.raw",
                                 "colblob.pal", "bump.raw", "b_coding.raw", "b_music.raw", "b_art.raw"})
            fs::copy_file(data / name, dir.scratch.path / "data" / name);
        display::screenBuffer.fill(0);
        display::setVideoMode(0x13);
    }
    const uint8_t* videoMemory() { return b.machine.memory().at(pc::kVgaWindow, pc::kVgaFrameBytes); }
    // Looks at the DAC alone: a faded-out screen counts as black whatever pixels are still in
    // video memory.
    bool dacIsBlack()
    {
        for (int i = 0; i < 256; ++i) {
            const auto& e = b.machine.dac().entry(i);
            if (e.r || e.g || e.b) return false;
        }
        return true;
    }
    // Only the logo tests call this, since their scene is timed by display::frameCounter. They set
    // the counter first, so that the first tick counts from a known value.
    void runFrameClock()
    {
        b.machine.systemTimer().setHandler(show::retraceTick);
        b.machine.systemTimer().startRetraceLocked(b.machine.now());
    }
};

// What the logo's one frame must be: the picture five pixels left inside colour-0 bands.
void expectUndisturbedLogo(const uint8_t* screen, const std::vector<uint8_t>& picture)
{
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // The picture moves sideways only: screen (0,10) must equal picture byte 3205, which
            // is row 10, column 5. The ASSERT leaves this helper at the first wrong pixel, so a
            // bad frame gives one message and not thousands.
            const bool inside = y >= 10 && y < 190 && x < 312;
            ASSERT_EQ(screen[y * 320 + x], inside ? picture[size_t(y * 320 + x + 5)] : 0) << x << "," << y;
        }
}

TEST_F(Scene, LogoLastsFiveHundredFramesFadingOnTheFrameClock)
{
    display::frameCounter = 0;
    display::counterFrozen = 1;
    effects::logoPhase = {0, 0, 0, 0};
    effects::displacementMap.fill(0);
    std::vector<int32_t> counters;
    std::vector<bool> black;
    bool fullColour = false;
    // The samples have to be taken while runLogo is running, because the DAC is black again by the
    // time it returns.
    b.host.onFrame = [&](pc::Machine&, int64_t, pc::Time) {
        counters.push_back(int32_t(display::frameCounter));
        black.push_back(dacIsBlack());
        if (display::frameCounter == 200) {
            // Starts false and is set only here, so a run in which the counter never reads 200
            // fails too.
            fullColour = true;
            for (int i = 0; i < 256; ++i) {
                const auto& e = b.machine.dac().entry(i);
                fullColour = fullColour && e.r == display::fadeTargetPalette[size_t(3 * i)] &&
                             e.g == display::fadeTargetPalette[size_t(3 * i + 1)] &&
                             e.b == display::fadeTargetPalette[size_t(3 * i + 2)];
            }
        }
    };
    runFrameClock();
    effects::runLogo();
    EXPECT_EQ(display::counterFrozen, 0);
    ASSERT_EQ(counters.size(), 500u);
    EXPECT_EQ(counters.front(), 1);
    EXPECT_EQ(counters.back(), 500);
    // The first sample is taken at counter 1, so black[2] belongs to counter 3 and black[10] to
    // counter 11.
    EXPECT_TRUE(black[0] && black[2]) << "black until the fade-in starts at 4";
    EXPECT_FALSE(black[10]);
    EXPECT_TRUE(fullColour) << "the logo's palette after the fade-in";
    EXPECT_TRUE(black.back()) << "faded out by 500";
}

TEST_F(Scene, LogoWithAKeyWaitingShowsOneBlackUndisturbedFrame)
{
    display::frameCounter = 0;
    display::counterFrozen = 1;
    // The last check compares the frame with the plain picture, so displacements left by an
    // earlier test must not remain.
    effects::displacementMap.fill(0);
    b.machine.keyboard().press({0x39, ' '});
    int frames = 0;
    b.host.onFrame = [&](pc::Machine&, int64_t, pc::Time) { ++frames; };
    runFrameClock();
    effects::runLogo();
    EXPECT_EQ(frames, 1);
    // One frame was shown, so the key path sets this value; the clock cannot have counted up to
    // it.
    EXPECT_EQ(display::frameCounter, 1000000);
    EXPECT_TRUE(dacIsBlack());
    expectUndisturbedLogo(videoMemory(), rawFile("vexaline.raw"));
}

TEST_F(Scene, DragonClimbsFromRow130To30ThenHolds)
{
    const std::vector<uint8_t> picture = rawFile("dragon.raw");
    // 144000 bytes are 450 rows of 320. The search below needs this: its last view, t = 250,
    // starts at byte 80000 and its 64000 bytes end exactly at the picture's end.
    ASSERT_EQ(picture.size(), 144000u);
    std::vector<int> tops;  // the view on screen at each display frame; -1: an empty screen
    b.host.onFrame = [&](pc::Machine&, int64_t, pc::Time) {
        // -2 stays in the list when the screen is neither empty nor any whole view, so a torn or
        // wrong frame fails the comparison.
        int top = -2;
        if (std::all_of(videoMemory(), videoMemory() + 64000, [](uint8_t p) { return p == 0; })) top = -1;
        for (int t = 0; t <= 250 && top == -2; ++t)
            if (std::memcmp(videoMemory(), picture.data() + t * 320, 64000) == 0) top = t;
        tops.push_back(top);
    };
    effects::runDragon();
    std::vector<int> expected{-1};
    for (int t = 130; t >= 30; --t) expected.push_back(t);
    // Sixty more frames of row 30 follow the one that ends the climb, which makes 1 + 101 + 60 =
    // 162 display frames.
    expected.insert(expected.end(), 60, 30);
    EXPECT_EQ(tops, expected);
    EXPECT_EQ(display::framesLeft, 0);
    EXPECT_EQ(effects::dragonPicture, nullptr);
    // Byte 4 is the green of colour 1 (3 * 1 + 1): the palette stays loaded after the picture is
    // released.
    EXPECT_EQ(b.machine.dac().entry(1).g, effects::dragonPalette[4]);
}

TEST_F(Scene, CreditPicturesChangeEvery150FramesAndTheSceneCleansUp)
{
    effects::creditIndex = 0;
    effects::creditTimer = 0;
    // At each scan-out the next frame has been drawn and waits for its copy: record the picture
    // that frame was drawn with.
    std::vector<int32_t> used;
    // creditIndex has already moved on to the following picture, so this steps back one modulo 3:
    // index 1 means picture 0 is in use, and index 0 means picture 2.
    b.host.onFrame = [&](pc::Machine&, int64_t, pc::Time) { used.push_back((effects::creditIndex + 2) % 3); };
    effects::runCredits();
    ASSERT_EQ(used.size(), 900u);
    std::vector<size_t> changedAtFrame;
    // Frames are numbered from 1, hence i + 1: used[149] is the first entry with the second
    // picture and is recorded as 150.
    for (size_t i = 1; i < used.size(); ++i)
        if (used[i] != used[i - 1]) changedAtFrame.push_back(i + 1);
    EXPECT_EQ(used.front(), 0) << "coding first";
    EXPECT_EQ(changedAtFrame, (std::vector<size_t>{150, 300, 450, 600, 750, 900}));
    // Six changes from picture 0 lead round to picture 0 again at frame 900, and the index stands
    // one past it.
    EXPECT_EQ(effects::creditIndex, 1) << "coding again for the last frame";
    EXPECT_TRUE(dacIsBlack());
    EXPECT_TRUE(
        std::all_of(display::screenBuffer.begin(), display::screenBuffer.end(), [](uint8_t p) { return p == 0; }));
    EXPECT_EQ(effects::bumpBase, nullptr);
    EXPECT_EQ(effects::creditPictures[2], nullptr);
}

TEST_F(Scene, TwinBlobsRunAThousandUnpacedFramesAndEndWithTheBiasAt60Million)
{
    // The bias is checked as an absolute total, so it must start at 0; 60000000 over 1000 frames
    // averages 60000 a frame.
    effects::depthBias = 0;
    effects::zBuffer.fill(0);
    int frames = 0;
    b.host.onFrame = [&](pc::Machine&, int64_t, pc::Time) { ++frames; };
    effects::runTwinBlobs();
    EXPECT_EQ(effects::depthBias, 60000000);
    EXPECT_EQ(display::framesLeft, 0);
    EXPECT_EQ(frames, 999) << "every copy but the last is scanned out before the scene returns";
    EXPECT_EQ(effects::firstBlob, nullptr);
    EXPECT_EQ(effects::secondBlob, nullptr);
    EXPECT_EQ(effects::blobFaceOrder, nullptr);
    const uint8_t* screen = videoMemory();
    EXPECT_TRUE(std::any_of(screen, screen + 64000, [](uint8_t p) { return p != 0; })) << "the last frame stays up";
}

}  // namespace
