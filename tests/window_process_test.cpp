// The window program under a virtual display, as a user plays it: it starts and ends when the
// session ends, it holds the last screen until a key, and its sound reaches the device whole.
// Every step waits for the program's own sign (a line, a file's growth), never a fixed time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/drive_root.h"
#include "pc/time.h"
#include "show/scenes.h"
#include "support/files.h"
#include "support/needs.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Outcome;
using testing_support::ScratchDir;
using testing_support::slurp;

bool have(const char* programs)
{
    return std::system(
               ("for p in " + std::string(programs) + "; do command -v $p >/dev/null || exit 1; done").c_str()) == 0;
}

struct WindowRun {
    int status = -1;       // the window program's own exit status
    std::string out, err;  // its streams
    Outcome shell;         // the script around it
};

// Starts the window program (a copy in dir/bin) under a virtual display with `environment`,
// then runs `steps`: shell lines in which $pid is the program and `waitfor 'COMMAND'` waits
// until the command succeeds, while the program runs, for at most ten minutes. When the steps
// fail, the program is ended.
WindowRun runWindow(const fs::path& dir, const std::string& environment, const std::string& steps)
{
    // The streams of an earlier run in the same folder are emptied first, before the program
    // starts: a sign left in them would otherwise be taken for this run's.
    const std::string script =
        "rm -f status.txt; : >out.txt; : >err.txt\n"
        "ASAN_OPTIONS=detect_leaks=0 " +
        environment + " " + testing_support::programCopy(dir, VEXALINE_WINDOW) +
        " >out.txt 2>err.txt </dev/null &\n"
        "pid=$!\n"
        "waitfor() {\n"
        "  i=0\n"
        "  until eval \"$1\"; do\n"
        "    kill -0 $pid 2>/dev/null || return 1\n"
        "    i=$((i + 1)); [ $i -le 6000 ] || return 1\n"
        "    sleep 0.1\n"
        "  done\n"
        "}\n"
        "{\n" +
        steps +
        "\n} || kill -TERM $pid\n"
        "wait $pid\n"
        "echo $? >status.txt\n";
    testing_support::writeFile(dir / "window.sh", std::vector<uint8_t>(script.begin(), script.end()));
    WindowRun r;
    // The X and D-Bus libraries under SDL keep allocations to the end; a leak check there would
    // report theirs, not ours (the capture program's runs check ours).
    r.shell = testing_support::runShell(dir, "xvfb-run -a -s '-screen 0 1024x768x24' sh window.sh");
    const std::string status = slurp(dir / "status.txt");
    r.status = status.empty() ? -1 : std::atoi(status.c_str());
    r.out = slurp(dir / "out.txt");
    r.err = slurp(dir / "err.txt");
    return r;
}

struct Window : ::testing::Test {
    ScratchDir dir;
    void SetUp() override
    {
        VEXALINE_NEEDS(have("xvfb-run"), "xvfb-run (Debian xvfb) is missing");
        testing_support::copyDataFolder(VEXALINE_DATA, dir.path / "data");
    }
};

TEST_F(Window, PlaysUnderAVirtualDisplayAndRefusesWithoutOne)
{
    // Once the show is under way, the end of the session (as when the window is closed) ends
    // it cleanly, at once.
    const std::string endOnceLoaded = "waitfor \"grep -q '^Loading music' out.txt\" && kill -TERM $pid";
    const WindowRun shown = runWindow(dir.path, "SDL_AUDIODRIVER=dummy", endOnceLoaded);
    EXPECT_EQ(shown.status, 0) << shown.err << shown.shell.err;
    EXPECT_EQ(shown.out.rfind("Using SDL audio output (dummy)\n", 0), 0u) << shown.out;
    EXPECT_NE(shown.out.find("Loading music\n"), std::string::npos) << shown.out;

    // No sound output at all: the silent device, and the show goes on.
    const WindowRun silent = runWindow(dir.path, "SDL_AUDIODRIVER=none", endOnceLoaded);
    EXPECT_EQ(silent.status, 0) << silent.err << silent.shell.err;
    EXPECT_EQ(silent.out.rfind("Using Silent device (no sound output)\n", 0), 0u) << silent.out;

    const Outcome refused =
        testing_support::runProgram(dir.path, VEXALINE_WINDOW, "", "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
}

// What the program refuses on its command line, and its one text when that text cannot be
// written (the texts themselves are the data folder's tests'): one line and status 2, nothing on
// standard output. No display is needed for any of it.
TEST(WindowCommandLine, TakesOnlyHelpOrVersionAloneAndSaysWhenItCannotWriteThem)
{
    ScratchDir dir;
    struct Case {
        const char* args;
        const char* err;
    };
    const Case cases[] = {
        {"--help >/dev/full", "vexaline: cannot write standard output: No space left on device\n"},
        {"--version >/dev/full", "vexaline: cannot write standard output: No space left on device\n"},
        {"--help extra",
         "vexaline: unexpected argument 'extra' after --help; it takes only --help or --version, alone\n"},
        {"--version --help",
         "vexaline: unexpected argument '--help' after --version; it takes only --help or --version, alone\n"},
        {"extra --help", "vexaline: unknown argument 'extra'; it takes only --help or --version\n"},
        {"''", "vexaline: unknown argument ''; it takes only --help or --version\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = testing_support::runProgram(dir.path, VEXALINE_WINDOW, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// The quickest end there is: the music is missing, so the program ends with the service's error
// on the text screen, and that screen must stay until a key. F12 saves it meanwhile, as the next
// free number.
TEST_F(Window, AfterTheEndTheLastScreenStaysUntilAKeyAndF12SavesIt)
{
    VEXALINE_NEEDS(have("xdotool ffmpeg"), "xdotool or ffmpeg (Debian packages of those names) is missing");
    fs::remove(dir.path / "data" / "veriviva.xm");
    testing_support::writeFile(dir.path / "vexaline-0001.png", {1, 2, 3});  // an earlier one is kept
    // The error reaches the program's stream before its screen reaches the window, which shows
    // each picture at its moment: F12 waits for text on the display itself.
    const WindowRun r = runWindow(dir.path, "SDL_AUDIODRIVER=dummy",
                                  "textShown() {\n"
                                  "  ffmpeg -v error -f x11grab -video_size 1024x768 -i \"$DISPLAY\" -frames:v 1 \\\n"
                                  "    -f rawvideo -pix_fmt gray - | tr -d '\\000-\\100' | wc -c | {\n"
                                  "    read lit; [ \"$lit\" -gt 500 ]; }\n"
                                  "}\n"
                                  "waitfor \"grep -q 'MIDAS Error' err.txt\" && waitfor textShown &&\n"
                                  "xdotool search --sync --name Vexaline windowfocus --sync key F12 &&\n"
                                  "waitfor \"grep -q 'saved vexaline-0002.png' err.txt\" &&\n"
                                  "xdotool search --sync --name Vexaline windowfocus --sync key space");
    EXPECT_EQ(r.status, 255) << "the show's own status after the key\n" << r.err << r.shell.err;
    const size_t saved = r.err.find("vexaline: saved vexaline-0002.png (");
    ASSERT_NE(saved, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", 640x400)\n", saved), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir.path / "vexaline-0001.png"), std::string("\x01\x02\x03"));

    const Outcome decoded = testing_support::runShell(
        dir.path, "ffmpeg -v error -y -i vexaline-0002.png -f rawvideo -pix_fmt gray screen.gray");
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    const std::string screen = slurp(dir.path / "screen.gray");
    ASSERT_EQ(screen.size(), 640u * 400);
    // The text screen with the start-up lines and the error on it: lit glyph pixels in the top
    // rows, nothing below them.
    const auto lit = [&](size_t fromRow, size_t toRow) {
        return std::count_if(screen.begin() + long(fromRow * 640), screen.begin() + long(toRow * 640),
                             [](char c) { return uint8_t(c) > 64; });
    };
    EXPECT_GT(lit(0, 16 * 4), 500) << "no text on the last screen";
    EXPECT_EQ(lit(16 * 8, 400), 0);
}

// No data/ anywhere: the show's error, then one line of ours with the folders looked for, while
// the window holds its last screen.
TEST_F(Window, FindingNoDataFolderNamesThePlacesLookedFor)
{
    fs::remove_all(dir.path / "data");
    const WindowRun r = runWindow(dir.path, "SDL_AUDIODRIVER=dummy",
                                  "waitfor \"grep -q 'no data/ folder' err.txt\" && kill -TERM $pid");
    const fs::path bin = dir.path / "bin";
    EXPECT_NE(r.err.find("MIDAS Error: Unable to open file\nvexaline: no data/ folder found; looked for " +
                         (dir.path / "data").string() + ", " + (bin / "data").string() + " and " +
                         (bin / host::kInstalledDriveRoot / "data").lexically_normal().string() + "\n"),
              std::string::npos)
        << r.err << r.shell.err;
}

// The raw RGB of a picture file, as ffmpeg decodes it; empty when it cannot.
std::string decodedRgb(const fs::path& dir, const std::string& picture)
{
    const Outcome decoded = testing_support::runShell(dir, "ffmpeg -v error -y -i '" + picture +
                                                               "' -f rawvideo -pix_fmt rgb24 decoded.rgb");
    return decoded.status == 0 ? slurp(dir / "decoded.rgb") : std::string();
}

// F12 in several scenes, each press while the sound through SDL's disk driver (the clock of
// what is heard) has reached a given point. Each picture is the capture's picture of the display
// frame the window names, and those frames keep pace with the sound between the presses: a
// window that kept an old picture on screen, or saved one that was no longer there, falls
// behind it. The names taken by links, one of them dangling, are passed over, and neither link
// is written through.
TEST_F(Window, F12SavesThePictureOnTheScreenUnderTheNextFreeName)
{
    VEXALINE_NEEDS(have("xdotool ffmpeg"), "xdotool or ffmpeg (Debian packages of those names) is missing");
    fs::create_symlink("missing.png", dir.path / "vexaline-0001.png");
    testing_support::writeFile(dir.path / "kept.txt", {'k', 'e', 'p', 't'});
    fs::create_symlink("kept.txt", dir.path / "vexaline-0003.png");

    constexpr long kBytesPerSecond = 44100 * 4;
    struct Press {
        double soundSeconds;  // how much sound has been played when F12 goes
        const char* scene;
        const char* name;  // the picture it saves
    };
    const Press presses[] = {
        {5, "logo", "vexaline-0002.png"},      {12, "flight 1", "vexaline-0004.png"},
        {14, "flight 1", "vexaline-0005.png"}, {17, "flight 1", "vexaline-0006.png"},
        {25, "wormhole", "vexaline-0007.png"},
    };
    // Before each press and once its line is there, how far the sound had got, in bytes.
    std::string steps =
        "played() { stat -c %s window.raw 2>/dev/null || echo 0; }\n"
        "waitfor \"grep -q '^Loading music' out.txt\"";
    int count = 0;
    for (const Press& p : presses) {
        steps += " &&\nwaitfor '[ $(played) -ge " + std::to_string(long(p.soundSeconds * kBytesPerSecond)) +
                 " ]' && played >>before.txt &&\n"
                 "xdotool search --sync --name Vexaline windowfocus --sync key F12 &&\n"
                 "waitfor '[ $(grep -c \"saved vexaline\" err.txt) -ge " +
                 std::to_string(++count) + " ]' && played >>after.txt";
    }
    steps += " &&\nkill -TERM $pid";
    const WindowRun r = runWindow(dir.path, "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=window.raw", steps);
    ASSERT_EQ(r.status, 0) << r.err << r.shell.err;

    EXPECT_TRUE(fs::is_symlink(dir.path / "vexaline-0001.png"));
    EXPECT_FALSE(fs::exists(dir.path / "missing.png")) << "written through a dangling link";
    EXPECT_TRUE(fs::is_symlink(dir.path / "vexaline-0003.png"));
    EXPECT_EQ(slurp(dir.path / "kept.txt"), "kept");

    std::vector<long> before, after;
    for (auto [file, into] : {std::pair{"before.txt", &before}, {"after.txt", &after}}) {
        std::istringstream lines(slurp(dir.path / file));
        for (long bytes = 0; lines >> bytes;) into->push_back(bytes);
    }
    ASSERT_EQ(before.size(), std::size(presses));
    ASSERT_EQ(after.size(), std::size(presses));

    // Each line as "vexaline: saved NAME (display frame N, WxH)".
    std::vector<long> frames;
    std::string frameList;
    const std::string saved = "vexaline: saved ", shows = " (display frame ";
    for (size_t at = r.err.find(saved); at != std::string::npos; at = r.err.find(saved, at + 1)) {
        const size_t i = frames.size(), name = at + saved.size(), frame = r.err.find(shows, name);
        ASSERT_LT(i, std::size(presses)) << r.err;
        ASSERT_NE(frame, std::string::npos) << r.err;
        EXPECT_EQ(r.err.substr(name, frame - name), presses[i].name) << r.err;
        frames.push_back(std::atol(r.err.c_str() + frame + shows.size()));
        if (i > 0) frameList += ',';
        frameList += std::to_string(frames.back());
    }
    ASSERT_EQ(frames.size(), std::size(presses)) << r.err;

    // The sound that stood still while the program was held up is heard as silence, which the
    // pictures did not wait for: each stall it announces may put the sound that much ahead.
    double stalled = 0;
    const std::string ranOut = "the sound ran out", heldUp = ": the program was held up for ";
    for (size_t at = r.err.find(ranOut); at != std::string::npos; at = r.err.find(ranOut, at + 1)) {
        const size_t held = at + ranOut.size();
        stalled += r.err.compare(held, heldUp.size(), heldUp) == 0
                       ? std::atof(r.err.c_str() + held + heldUp.size()) / 1000
                       : 0.2;
    }
    // The sound's position is read around the press: a frame or two of the display and the
    // disk driver's buffer on either side.
    constexpr double kSlack = 0.25;
    const auto seconds = [](long bytes) { return double(bytes) / kBytesPerSecond; };
    const auto frameSeconds = [](long frame) { return double(frame * pc::kFramePeriod) / double(pc::kDotClockHz); };
    for (size_t i = 1; i < frames.size(); ++i) {
        SCOPED_TRACE(std::string(presses[i - 1].scene) + " to " + presses[i].scene);
        const double pictures = frameSeconds(frames[i]) - frameSeconds(frames[i - 1]);
        EXPECT_GE(pictures, seconds(before[i] - after[i - 1]) - kSlack - stalled)
            << "the pictures fell behind the sound (display frames " << frameList << ")\n"
            << r.err;
        EXPECT_LE(pictures, seconds(after[i] - before[i - 1]) + kSlack)
            << "the pictures ran ahead of the sound (display frames " << frameList << ")\n"
            << r.err;
    }

    const Outcome captured =
        testing_support::runProgram(dir.path, VEXALINE_CAPTURE, "--png shots --frames " + frameList);
    ASSERT_EQ(captured.status, 0) << captured.err;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(std::string(presses[i].name) + " in the " + presses[i].scene + ", display frame " +
                     std::to_string(frames[i]));
        char shot[32];
        std::snprintf(shot, sizeof shot, "shots/frame-%06ld.png", frames[i]);
        const std::string saved = decodedRgb(dir.path, presses[i].name);
        ASSERT_FALSE(saved.empty());
        EXPECT_TRUE(saved == decodedRgb(dir.path, shot)) << "not the capture's picture of that frame";
    }
}

// The player's keys: Pause holds the picture and the sound (the disk driver writes only silence
// meanwhile, and F12 after two seconds of it saves the frame the pause began on); Page Down,
// still paused, lands on the next chapter's first frame, the capture's picture of it.
TEST_F(Window, PauseHoldsPictureAndSoundAndPageDownLandsOnTheNextChapter)
{
    VEXALINE_NEEDS(have("xdotool ffmpeg"), "xdotool or ffmpeg (Debian packages of those names) is missing");
    constexpr long kBytesPerSecond = 44100 * 4;
    const WindowRun r =
        runWindow(dir.path, "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=window.raw",
                  "played() { stat -c %s window.raw 2>/dev/null || echo 0; }\n"
                  "key() { xdotool search --sync --name Vexaline windowfocus --sync key $1; }\n"
                  "waitfor \"grep -q '^Loading music' out.txt\" &&\n"
                  "waitfor '[ $(played) -ge " +
                      std::to_string(5 * kBytesPerSecond) +
                      " ]' &&\n"
                      "key Pause && waitfor \"grep -q 'paused at display frame' err.txt\" && played >paused.txt &&\n"
                      "waitfor '[ $(played) -ge $(($(cat paused.txt) + " +
                      std::to_string(2 * kBytesPerSecond) +
                      ")) ]' &&\n"
                      "played >later.txt &&\n"
                      "key F12 && waitfor \"grep -q 'saved vexaline-0001.png' err.txt\" &&\n"
                      "key Next && waitfor \"grep -q ', from display frame' err.txt\" &&\n"
                      "key F12 && waitfor \"grep -q 'saved vexaline-0002.png' err.txt\" &&\n"
                      "kill -TERM $pid");
    ASSERT_EQ(r.status, 0) << r.err << r.shell.err;
    const auto numberAfter = [&](const std::string& text) {
        const size_t at = r.err.find(text);
        return at == std::string::npos ? -1L : std::atol(r.err.c_str() + at + text.size());
    };
    const long paused = numberAfter("paused at display frame ");
    const long landed = numberAfter(", from display frame ");
    ASSERT_GT(paused, 0) << r.err;
    ASSERT_GT(landed, paused) << r.err;
    EXPECT_EQ(numberAfter("saved vexaline-0001.png (display frame "), paused) << "the picture moved while paused\n"
                                                                              << r.err;
    EXPECT_EQ(numberAfter("saved vexaline-0002.png (display frame "), landed) << r.err;

    // What the device took in the pause, past what its buffer still held as the pause began.
    const std::string sound = slurp(dir.path / "window.raw");
    const long from = std::atol(slurp(dir.path / "paused.txt").c_str()) + kBytesPerSecond / 4,
               to = std::atol(slurp(dir.path / "later.txt").c_str());
    ASSERT_LE(to, long(sound.size()));
    ASSERT_GT(to - from, kBytesPerSecond);
    EXPECT_EQ(std::count(sound.begin() + from, sound.begin() + to, '\0'), to - from) << "sound played while paused";

    // The chapter named is the one after the pause's, and the frame its first.
    const size_t titleEnd = r.err.find(", from display frame ");
    const size_t titleStart = r.err.rfind("vexaline: ", titleEnd) + std::strlen("vexaline: ");
    const std::string title = r.err.substr(titleStart, titleEnd - titleStart);
    const auto scenes = show::scenes();
    const auto chapter =
        std::find_if(scenes.begin(), scenes.end(), [&](const show::Scene& s) { return s.title == title; });
    ASSERT_NE(chapter, scenes.end()) << r.err;
    const Outcome captured = testing_support::runProgram(dir.path, VEXALINE_CAPTURE,
                                                         "--trace trace.csv --png shots --frames " +
                                                             std::to_string(paused) + "," + std::to_string(landed));
    ASSERT_EQ(captured.status, 0) << captured.err;
    const std::vector<testing_support::TraceLine> trace = testing_support::readTrace(dir.path / "trace.csv");
    const auto first = std::find_if(trace.begin(), trace.end(), [&](const auto& l) { return l.scene == chapter->id; });
    ASSERT_NE(first, trace.end());
    EXPECT_EQ(first->frame, landed) << title << " begins at another frame";
    ASSERT_LT(size_t(paused), trace.size());
    long before = -1;  // the chapter of the paused frame, by its index in the table
    for (long f = paused; f >= 1 && before < 0; --f)
        for (size_t i = 0; i < scenes.size(); ++i)
            if (scenes[i].id == trace[size_t(f - 1)].scene) before = long(i);
    EXPECT_EQ(chapter - scenes.begin(), before + 1) << "not the chapter after display frame " << paused;
    for (const auto& [saved, frame] : {std::pair{"vexaline-0001.png", paused}, {"vexaline-0002.png", landed}}) {
        SCOPED_TRACE(saved);
        char shot[32];
        std::snprintf(shot, sizeof shot, "shots/frame-%06ld.png", frame);
        const std::string picture = decodedRgb(dir.path, saved);
        ASSERT_FALSE(picture.empty());
        EXPECT_TRUE(picture == decodedRgb(dir.path, shot)) << "not the capture's picture of display frame " << frame;
    }
}

// Interleaved stereo 16-bit samples of a raw file, from the first frame that is not silent.
std::vector<int16_t> soundFrom(const fs::path& file)
{
    const std::string bytes = slurp(file);
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    size_t first = 0;
    while (first + 1 < s.size() && s[first] == 0 && s[first + 1] == 0) first += 2;
    s.erase(s.begin(), s.begin() + long(first));
    return s;
}

// Through SDL's disk driver, whose clock runs a few per cent fast, the window's sound is the
// capture's, sample for sample: nothing dropped, no silence put in. Only where the program says
// the machine held it up past its lead may one stretch of silence stand, and the sound goes on
// after it where it left off.
TEST_F(Window, ItsSoundThroughADeviceWithItsOwnClockIsTheCapturesSoundWhole)
{
    VEXALINE_NEEDS(have("ffmpeg"), "ffmpeg (Debian ffmpeg) is missing");
    constexpr long kRate = 44100, kSeconds = 30;
    // 30 s of sound written, counted from the show's start (a second covers the start-up).
    const WindowRun window = runWindow(dir.path, "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=window.raw",
                                       "waitfor \"grep -q '^Loading music' out.txt\" &&\n"
                                       "waitfor '[ \"$(stat -c %s window.raw 2>/dev/null || echo 0)\" -ge " +
                                           std::to_string((kSeconds + 1) * kRate * 4) + " ]' &&\nkill -TERM $pid");
    ASSERT_EQ(window.status, 0) << window.err << window.shell.err;

    const Outcome captured =
        testing_support::runProgram(dir.path, VEXALINE_CAPTURE, "--video capture.mkv --size 320x240 --frames-max 3000");
    ASSERT_EQ(captured.status, 0) << captured.err;
    const Outcome decoded = testing_support::runShell(
        dir.path, "ffmpeg -v error -y -i capture.mkv -map 0:a -f s16le -c:a pcm_s16le capture.raw");
    ASSERT_EQ(decoded.status, 0) << decoded.err;

    std::vector<int16_t> played = soundFrom(dir.path / "window.raw");
    const std::vector<int16_t> expected = soundFrom(dir.path / "capture.raw");
    // The device stops where the program was ended: what it had not played yet is not there.
    while (played.size() >= 2 && played[played.size() - 1] == 0 && played[played.size() - 2] == 0)
        played.resize(played.size() - 2);
    ASSERT_GE(played.size(), size_t(25 * kRate * 2)) << "too little sound was written";
    ASSERT_GE(expected.size(), played.size());

    // Each stall as the program tells it: held up for longer than about its lead. A dry-out
    // without one (the clock not following the device) is the fault this test is for.
    size_t restarts = 0;
    for (size_t at = window.err.find("the sound ran out"); at != std::string::npos;
         at = window.err.find("the sound ran out", at + 1)) {
        ++restarts;
        const std::string told = "the sound ran out: the program was held up for ";
        EXPECT_TRUE(window.err.compare(at, told.size(), told) == 0 &&
                    std::atoi(window.err.c_str() + at + told.size()) >= 50)
            << "ran dry without a stall:\n"
            << window.err;
    }
    size_t p = 0, e = 0, holes = 0;
    while (p < played.size()) {
        if (played[p] == expected[e]) {
            ++p;
            ++e;
            continue;
        }
        // A stretch of silence the program announced, from a whole frame on: past it, the sound
        // goes on from the sample where it stopped.
        if (holes == restarts) break;
        p -= p % 2;
        e -= e % 2;
        const size_t from = p;
        while (p + 1 < played.size() && played[p] == 0 && played[p + 1] == 0) p += 2;
        if (p == from) break;
        ++holes;
    }
    EXPECT_EQ(p, played.size()) << "the sound differs from the capture's at sample " << p << " of the window's ("
                                << double(p) / 2 / kRate << " s), after " << holes << " announced stalls\n"
                                << window.err;
}

}  // namespace
