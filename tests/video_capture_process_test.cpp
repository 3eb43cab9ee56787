// The capture program recording video files, checked from the outside with ffprobe and ffmpeg
// the way a user's player would read them. Every run but one (the end of the show) stops after
// a few hundred display frames, so the tests take the same time however long the show grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "pc/fnv1a.h"
#include "pc/picture.h"
#include "show/scenes.h"
#include "support/files.h"
#include "support/needs.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Outcome;
using testing_support::readTrace;
using testing_support::runShell;
using testing_support::ScratchDir;
using testing_support::slurp;
using testing_support::TraceLine;

constexpr double kFrameSeconds = 359200.0 / 25175000.0;

bool haveFfmpeg()
{
    return std::system("command -v ffprobe >/dev/null 2>&1 && command -v ffmpeg >/dev/null 2>&1") == 0;
}

// A scratch folder with the show's generated data, and the capture program run in it.
struct VideoCapture : ::testing::Test {
    ScratchDir dir;
    void SetUp() override
    {
        VEXALINE_NEEDS(haveFfmpeg(), "ffprobe and ffmpeg (Debian ffmpeg) are missing");
        fs::create_directory_symlink(VEXALINE_DATA, dir.path / "data");
    }
    Outcome capture(const std::string& args) { return testing_support::runProgram(dir.path, VEXALINE_CAPTURE, args); }
    // key=value lines of ffprobe's flat output for one section of `file`.
    std::map<std::string, std::string> probe(const std::string& file, const std::string& what)
    {
        const Outcome r =
            runShell(dir.path, "ffprobe -v error " + what + " -of default=noprint_wrappers=1 '" + file + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<std::string, std::string> values;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return values;
    }
    // One picture of a file ffmpeg can read, as 8-bit RGB.
    std::vector<uint8_t> rgbOf(const std::string& input, const std::string& filter = "")
    {
        const Outcome r = runShell(dir.path, "ffmpeg -v error -y -i '" + input + "' " + filter +
                                                 " -frames:v 1 -f rawvideo -pix_fmt rgb24 picture.rgb");
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string bytes = slurp(dir.path / "picture.rgb");
        return {bytes.begin(), bytes.end()};
    }
};

double number(const std::map<std::string, std::string>& values, const std::string& key)
{
    const auto it = values.find(key);
    return it == values.end() || it->second == "N/A" ? -1 : std::stod(it->second);
}

TEST_F(VideoCapture, EveryDisplayFrameIsInTheFileWithTheMusicInStep)
{
    struct Case {
        const char* file;
        const char* soundCodec;
    };
    constexpr int64_t kFrames = 400;
    for (const Case& c : {Case{"show.mkv", "flac"}, Case{"show.mp4", "aac"}}) {
        SCOPED_TRACE(c.file);
        const Outcome r = capture("--video " + std::string(c.file) + " --size 320x240 --frames-max " +
                                  std::to_string(kFrames) + " --trace trace.csv");
        ASSERT_EQ(r.status, 0) << r.err;
        const int64_t frames = int64_t(readTrace(dir.path / "trace.csv").size());
        EXPECT_EQ(frames, kFrames);

        auto video =
            probe(c.file,
                  "-select_streams v -count_frames -show_entries "
                  "stream=codec_name,width,height,avg_frame_rate,nb_read_frames,duration:stream_tags=DURATION");
        EXPECT_EQ(video["codec_name"], "h264");
        EXPECT_EQ(video["width"], "320");
        EXPECT_EQ(video["height"], "240");
        EXPECT_EQ(video["nb_read_frames"], std::to_string(frames));
        // MP4 keeps the exact rate; Matroska counts in milliseconds and states the nearest.
        const std::string rate = video["avg_frame_rate"];
        const size_t slash = rate.find('/');
        ASSERT_NE(slash, std::string::npos) << rate;
        EXPECT_NEAR(std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1)), 25175000.0 / 359200.0, 1e-4);

        auto sound = probe(c.file,
                           "-select_streams a -show_entries "
                           "stream=codec_name,sample_rate,channels,duration:stream_tags=DURATION");
        EXPECT_EQ(sound["codec_name"], c.soundCodec);
        EXPECT_EQ(sound["sample_rate"], "44100");
        EXPECT_EQ(sound["channels"], "2");

        // Both tracks last as long as the frames shown, to within one display frame.
        auto duration = [](std::map<std::string, std::string>& v) {
            if (number(v, "duration") >= 0) return number(v, "duration");
            const std::string t = v["TAG:DURATION"];  // Matroska: hh:mm:ss.fraction
            if (t.size() < 8) return -1.0;
            return std::stod(t.substr(0, 2)) * 3600 + std::stod(t.substr(3, 2)) * 60 + std::stod(t.substr(6));
        };
        const double shown = double(frames) * kFrameSeconds;
        EXPECT_NEAR(duration(video), shown, kFrameSeconds);
        EXPECT_NEAR(duration(sound), shown, kFrameSeconds);
    }
}

TEST_F(VideoCapture, TheMusicIsOnTheSoundTrack)
{
    // Long enough for the music to have started, whatever the opening does before it.
    const Outcome r = capture("--video show.mkv --size 160x120 --frames-max 700");
    ASSERT_EQ(r.status, 0) << r.err;
    const Outcome level = runShell(dir.path, "ffmpeg -nostats -i show.mkv -map 0:a -af volumedetect -f null -");
    const size_t at = level.err.find("max_volume: ");
    ASSERT_NE(at, std::string::npos) << level.err;
    EXPECT_GT(std::stod(level.err.substr(at + 12)), -30.0) << level.err;
}

// The chapter name a viewer sees for a trace's scene name.
std::string chapterTitle(const std::string& scene)
{
    const show::Scene* known = show::findScene(scene);
    EXPECT_NE(known, nullptr) << scene;
    return known ? std::string(known->title) : scene;
}

struct Chapter {
    std::string title;
    double start = 0, end = 0;
};

// The chapters the trace's scenes call for: one where each begins, to the next or the end.
std::vector<Chapter> chaptersOfTrace(const std::vector<TraceLine>& trace)
{
    std::vector<Chapter> chapters;
    for (size_t i = 0; i < trace.size(); ++i)
        if (!trace[i].scene.empty() && (i == 0 || trace[i - 1].scene != trace[i].scene)) {
            if (!chapters.empty()) chapters.back().end = double(trace[i].frame - 1) * kFrameSeconds;
            chapters.push_back({chapterTitle(trace[i].scene), double(trace[i].frame - 1) * kFrameSeconds, 0});
        }
    if (!chapters.empty()) chapters.back().end = double(trace.size()) * kFrameSeconds;
    return chapters;
}

std::vector<Chapter> chaptersOfFile(const fs::path& dir, const std::string& file)
{
    const Outcome r = runShell(dir,
                               "ffprobe -v error -show_entries chapter=start_time,end_time:chapter_tags=title "
                               "-of csv=p=0 '" +
                                   file + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Chapter> chapters;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        Chapter c;
        char title[64] = {};
        EXPECT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%63[^\n]", &c.start, &c.end, title), 3) << line;
        c.title = title;
        chapters.push_back(c);
    }
    return chapters;
}

void expectChapters(const std::vector<Chapter>& got, const std::vector<Chapter>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].title);
        EXPECT_EQ(got[i].title, want[i].title);
        EXPECT_NEAR(got[i].start, want[i].start, 0.001);
        EXPECT_NEAR(got[i].end, want[i].end, 0.001);
    }
}

TEST_F(VideoCapture, MatroskaHasAChapterForEachSceneWhereItBegins)
{
    const Outcome r = capture("--video show.mkv --size 160x120 --frames-max 800 --trace trace.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Chapter> want = chaptersOfTrace(readTrace(dir.path / "trace.csv"));
    ASSERT_GE(want.size(), 2u) << "the first 800 frames hold at least two scenes";
    // A run ended early has no end text to hold.
    expectChapters(chaptersOfFile(dir.path, "show.mkv"), want);
}

// Luma of an RGB pixel, enough to tell pictures apart through 4:2:0 colour.
int luma(const uint8_t* p) { return (p[0] * 54 + p[1] * 183 + p[2] * 19) >> 8; }

TEST_F(VideoCapture, AWholeShowEndsOnItsEndTextForFiveSilentSeconds)
{
    // A terminal shows the progress line, whose total is the show's length, not the limit given:
    // exact once the intro is over.
    const bool terminal = std::system("command -v script >/dev/null 2>&1") == 0;
    const std::string run = "'" + std::string(VEXALINE_CAPTURE) +
                            "' --video show.mkv --size 160x120 --trace trace.csv"
                            " --frames-max 9223372036854775807";
    const Outcome r = runShell(dir.path, terminal ? "script -qec \"" + run + " >/dev/null\" /dev/null" : run);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<TraceLine> trace = readTrace(dir.path / "trace.csv");
    if (terminal) {
        EXPECT_NE(r.out.find(" of about " + std::to_string(trace.size()) + " ("), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(":-"), std::string::npos) << r.out;
    }
    std::vector<Chapter> want = chaptersOfTrace(trace);
    ASSERT_EQ(want.size(), show::scenes().size());
    constexpr int kEndFrames = 351;  // 5 s and a little
    want.push_back({"End", want.back().end, want.back().end + kEndFrames * kFrameSeconds});
    expectChapters(chaptersOfFile(dir.path, "show.mkv"), want);

    auto video = probe("show.mkv", "-select_streams v -count_frames -show_entries stream=nb_read_frames");
    EXPECT_EQ(video["nb_read_frames"], std::to_string(trace.size() + kEndFrames));
    const std::string end = std::to_string(want.back().start + 0.05);
    const Outcome level =
        runShell(dir.path, "ffmpeg -nostats -ss " + end + " -i show.mkv -map 0:a -af volumedetect -f null -");
    const size_t at = level.err.find("max_volume: ");
    ASSERT_NE(at, std::string::npos) << level.err;
    EXPECT_LT(std::stod(level.err.substr(at + 12)), -80.0) << "the end is silent";

    // The end text: light letters at the top of the text screen, nothing below them.
    const std::vector<uint8_t> last = rgbOf("show.mkv", "-ss " + std::to_string(want.back().end - 0.5));
    ASSERT_EQ(last.size(), 160u * 120 * 3);
    int top = 0, bottom = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            if (luma(&last[size_t(y * 160 + x) * 3]) > 100) ++(y < 40 ? top : y >= 60 ? bottom : top);
    EXPECT_GT(top, 20);
    EXPECT_EQ(bottom, 0);
}

TEST_F(VideoCapture, ThePictureStaysFourByThreeInAnyFrameCentredWithBlackBeyond)
{
    struct Case {
        int width, height;
    };
    // The intro picture (frame 100) has colour up to its edges and a black border.
    for (const Case& c : {Case{1920, 1080}, Case{1080, 1080}, Case{640, 480}}) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        const Outcome r = capture("--video show.mkv --size " + size + " --frames-max 100");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<uint8_t> frame = rgbOf("show.mkv", "-vf 'select=eq(n\\,99)'");
        ASSERT_EQ(frame.size(), size_t(c.width) * size_t(c.height) * 3);
        int left = c.width, right = -1, top = c.height, bottom = -1;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (luma(&frame[(size_t(y) * size_t(c.width) + size_t(x)) * 3]) > 24) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        const int w = right - left + 1, h = bottom - top + 1;
        EXPECT_NEAR(double(w) / h, 4.0 / 3.0, 0.01) << w << "x" << h;
        EXPECT_LE(std::abs(left - (c.width - 1 - right)), 2) << "centred across";
        EXPECT_LE(std::abs(top - (c.height - 1 - bottom)), 2) << "centred down";
        // As large as fits with its border: the side that limits it is nearly filled.
        EXPECT_GT(std::max(double(w) / c.width, double(h) / c.height), 0.93) << w << "x" << h;
    }
}

TEST_F(VideoCapture, AVideoIsWholeWithTheStandardStreamsClosed)
{
    // The video must not take descriptor 1 or 2, or the show's text lands inside it.
    const Outcome r = runShell(dir.path, "exec '" + std::string(VEXALINE_CAPTURE) +
                                             "' --video show.mkv --size 160x120 --frames-max 200 >&- 2>&-");
    EXPECT_EQ(r.status, 0);
    auto video = probe("show.mkv", "-select_streams v -count_frames -show_entries stream=nb_read_frames");
    EXPECT_EQ(video["nb_read_frames"], "200");
    EXPECT_EQ(slurp(dir.path / "show.mkv").find("Loading music"), std::string::npos);
}

TEST_F(VideoCapture, TheFrameIsTheScannedOutPictureEnlargedSharplyInsideItsBorder)
{
    constexpr int64_t kFrame = 300;
    const Outcome r =
        capture("--video show.mkv --size 640x480 --frames-max 310 --png shots --frames " + std::to_string(kFrame));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> native = rgbOf("shots/frame-000300.png");
    const std::vector<uint8_t> frame = rgbOf("show.mkv", "-vf 'select=eq(n\\," + std::to_string(kFrame - 1) + ")'");
    ASSERT_EQ(frame.size(), 640u * 480 * 3);
    const int sw = native.size() == 320u * 200 * 3 ? 320 : 640;
    const int sh = int(native.size() / 3 / size_t(sw));
    ASSERT_EQ(size_t(sw) * size_t(sh) * 3, native.size());

    // 640x480: a border of 12 around a 608x456 picture at (16, 12), black beyond.
    constexpr int kX = 16, kY = 12, kW = 608, kH = 456;
    for (int y : {0, 240, 479})
        for (int x : {0, 3, 636, 639}) EXPECT_LT(luma(&frame[size_t(y * 640 + x) * 3]), 24) << x << "," << y;

    // The centre of each picture pixel keeps its colour; a blurred, shifted or stretched
    // enlargement misses on a picture with any detail.
    int tested = 0, missed = 0, lightest = 0, darkest = 255;
    for (int sy = 0; sy < sh; ++sy)
        for (int sx = 0; sx < sw; ++sx) {
            const int x = kX + int((sx + 0.5) * kW / sw), y = kY + int((sy + 0.5) * kH / sh);
            const int want = luma(&native[size_t(sy * sw + sx) * 3]);
            lightest = std::max(lightest, want);
            darkest = std::min(darkest, want);
            ++tested;
            if (std::abs(luma(&frame[size_t(y * 640 + x) * 3]) - want) > 24) ++missed;
        }
    ASSERT_GT(lightest - darkest, 64) << "frame " << kFrame << " has no detail to compare";
    EXPECT_LT(missed * 100, tested) << missed << " of " << tested << " pixels differ";
}

TEST_F(VideoCapture, ATraceLineHashesItsFramesPictureEvenWhenThePictureRepeats)
{
    const Outcome r = capture("--trace trace.csv --png shots --frames 1-6,298-302 --frames-max 302");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<TraceLine> trace = readTrace(dir.path / "trace.csv");
    ASSERT_EQ(trace.size(), 302u);
    bool sawRepeat = false;
    for (int64_t frame : {1, 2, 3, 4, 5, 6, 298, 299, 300, 301, 302}) {
        SCOPED_TRACE(frame);
        char name[64];
        std::snprintf(name, sizeof name, "shots/frame-%06lld.png", static_cast<long long>(frame));
        const std::vector<uint8_t> rgb = rgbOf(name);
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx",
                      static_cast<unsigned long long>(pc::fnv1a64(rgb.data(), rgb.size())));
        EXPECT_EQ(trace[size_t(frame - 1)].hash, hash);
        if (frame > 1 && trace[size_t(frame - 1)].hash == trace[size_t(frame - 2)].hash) sawRepeat = true;
    }
    EXPECT_TRUE(sawRepeat) << "no repeated picture among the frames checked";
}

TEST_F(VideoCapture, UnusableVideoRequestsFailWithOneLine)
{
    struct Case {
        const char* name;
        std::string args, err;
    };
    const Case cases[] = {
        {"unknown container", "--video show.avi",
         "vexaline-capture: a video file name ends in .mkv or .mp4: show.avi\n"},
        {"no such folder", "--video missing/show.mkv",
         "vexaline-capture: cannot write missing/show.mkv: No such file or directory\n"},
        {"odd size", "--video show.mkv --size 641x480",
         "vexaline-capture: the video size must be even, from 16x16 to 8192 on a side and 139264 blocks of 16x16 "
         "(e.g. 4096x3072 or 7680x4320)\n"},
        {"wider than a decoder takes", "--video show.mkv --size 8194x64",
         "vexaline-capture: the video size must be even, from 16x16 to 8192 on a side and 139264 blocks of 16x16 "
         "(e.g. 4096x3072 or 7680x4320)\n"},
        {"not a size", "--video show.mkv --size large",
         "vexaline-capture: --size: 'large' is not a size such as 1440x1080\n"},
        {"frames-max not a number", "--frames-max soon",
         "vexaline-capture: --frames-max: 'soon' is not a display frame number\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = capture(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

// The program alone, without the video module beside it or where an installation puts it: a
// video is refused in one line, and everything else still works.
TEST_F(VideoCapture, WithoutItsVideoModuleOnlyAVideoIsRefused)
{
    testing_support::programCopy(dir.path, VEXALINE_CAPTURE);
    ASSERT_TRUE(fs::remove(dir.path / "bin" / "vexaline-video.so"));
    const Outcome r = capture("--video show.mkv --frames-max 10");
    EXPECT_EQ(r.status, 2);
    const std::string start = "vexaline-capture: cannot load the video module: ";
    EXPECT_EQ(r.err.substr(0, start.size()), start) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir.path / "show.mkv"));
    EXPECT_EQ(capture("--trace trace.csv --frames-max 10").status, 0);
}

TEST_F(VideoCapture, AFullDiskEndsTheRunWithOneLineAndAFailingStatus)
{
    VEXALINE_NEEDS(fs::exists("/dev/full"), "no /dev/full");
    fs::create_symlink("/dev/full", dir.path / "full.mkv");
    const Outcome r = capture("--video full.mkv --size 320x240 --frames-max 3000 --trace trace.csv");
    EXPECT_EQ(r.status, 2);
    const std::string line = "vexaline-capture: cannot write full.mkv: No space left on device\n";
    ASSERT_GE(r.err.size(), line.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line);
    // The run stops soon after the first write that fails instead of rendering the whole show.
    EXPECT_LT(readTrace(dir.path / "trace.csv").size(), 3000u);
}

TEST_F(VideoCapture, TheProgressLineShowsOnlyOnATerminal)
{
    const std::string args = "--video show.mkv --size 160x120 --frames-max 200";
    const Outcome quiet = capture(args);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err.find('\r'), std::string::npos) << quiet.err;
    // The show's own messages come first; the summary is the last line.
    const size_t last = quiet.err.rfind('\n', quiet.err.size() - 2);
    const std::string summary = quiet.err.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(summary.rfind("vexaline-capture: wrote show.mkv: 200 display frames, 2.85 s, in ", 0), 0u) << quiet.err;

    VEXALINE_NEEDS(std::system("command -v script >/dev/null 2>&1") == 0, "script (util-linux) is missing");
    // A terminal that renders slowly enough for the line to be drawn at least once.
    const Outcome shown =
        runShell(dir.path, "script -qec \"'" + std::string(VEXALINE_CAPTURE) + "' " +
                               "--video slow.mkv --size 1440x1080 --frames-max 400 >/dev/null\" /dev/null");
    EXPECT_EQ(shown.status, 0) << shown.out;
    EXPECT_NE(shown.out.find(" of 400 ("), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("x real time"), std::string::npos) << shown.out;
}

}  // namespace
