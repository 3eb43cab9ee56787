// The whole show of the generated data against the digest committed beside the tests
// (whole_show_digest.txt): per scene its display frames, a hash of their trace lines and a hash
// of the sound the video carries for them, the text the show prints, and a check character
// per display frame. A deliberate change of the show regenerates the digest in the same
// commit: CONTRIBUTING.md says how.
//
// Why a check character per frame: the scene hashes say for certain that a scene changed, but
// not where. Hashes of blocks of frames would only narrow it down to a block; one character
// per frame (6 bits of its line's hash, about 7.6 KB for the whole show) names the first
// display frame that changed, wrong only when that frame's character happens to stay the same
// (one change in 64), and then it names a later frame of the same change.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pc/fnv1a.h"
#include "pc/sound_card.h"
#include "pc/time.h"
#include "support/files.h"
#include "support/needs.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Outcome;
using testing_support::Process;
using testing_support::programCopy;
using testing_support::programLine;
using testing_support::readTrace;
using testing_support::runShell;
using testing_support::ScratchDir;
using testing_support::slurp;
using testing_support::TraceLine;

uint64_t fnv1a64(std::string_view bytes, uint64_t hash = pc::kFnvOffsetBasis)
{
    return pc::fnv1a64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hash);
}

constexpr std::string_view kCheckDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int64_t kChecksPerLine = 100;
constexpr int kSoundFrameBytes = 4;  // a stereo pair of 16-bit samples

// The scene column of frames that no scene draws (the text screen before the first one), and
// the row of the video's held end text, which has sound but no display frames.
constexpr std::string_view kNoScene = "-";
constexpr std::string_view kEndRow = "end";

char checkOf(std::string_view line) { return kCheckDigits[fnv1a64(line) >> 58]; }

struct SceneRow {
    std::string name;
    int64_t first = 0, last = -1;  // display frames; none in the end row
    uint64_t traceHash = 0;
    int64_t soundFrames = 0;
    uint64_t soundHash = 0;
    bool operator==(const SceneRow&) const = default;
    bool samePictures(const SceneRow& o) const
    {
        return name == o.name && first == o.first && last == o.last && traceHash == o.traceHash;
    }
    bool sameSound(const SceneRow& o) const
    {
        return name == o.name && soundFrames == o.soundFrames && soundHash == o.soundHash;
    }
};

struct Digest {
    std::vector<SceneRow> scenes;
    std::vector<std::string> text;
    std::map<int64_t, char> checks;  // by display frame
};

// The sound frame of the video's track at which display frame `frame` begins, rounded as the
// capture rounds the music's own times.
int64_t soundFrameAt(int64_t frame)
{
    const int64_t dots = (frame - 1) * pc::kFramePeriod * pc::kSoundRate;
    return (dots + pc::kDotClockHz / 2) / pc::kDotClockHz;
}

Digest digestOf(const std::vector<TraceLine>& trace, std::string_view sound, std::string_view out)
{
    Digest d;
    for (const TraceLine& t : trace) {
        // A line that does not parse keeps its place, in a scene of its own.
        const std::string scene = !t.complete ? "?" : t.scene.empty() ? std::string(kNoScene) : t.scene;
        if (d.scenes.empty() || d.scenes.back().name != scene)
            d.scenes.push_back({scene, t.frame, t.frame - 1, pc::kFnvOffsetBasis});
        SceneRow& row = d.scenes.back();
        row.last = t.frame;
        row.traceHash = fnv1a64(t.text + "\n", row.traceHash);
        d.checks[t.frame] = checkOf(t.text);
    }
    const int64_t soundFrames = int64_t(sound.size()) / kSoundFrameBytes;
    d.scenes.push_back({std::string(kEndRow)});
    // The scenes follow each other without a gap, and the end row takes what is left.
    int64_t from = 0;
    for (SceneRow& row : d.scenes) {
        const int64_t to = &row == &d.scenes.back() ? soundFrames : std::min(soundFrames, soundFrameAt(row.last + 1));
        row.soundFrames = std::max<int64_t>(0, to - from);
        row.soundHash =
            fnv1a64(sound.substr(size_t(from) * kSoundFrameBytes, size_t(row.soundFrames) * kSoundFrameBytes));
        from += row.soundFrames;
    }
    std::istringstream lines{std::string(out)};
    for (std::string line; std::getline(lines, line);) d.text.push_back(line);
    return d;
}

constexpr const char* kDigestHeading =
    "# The whole show of the generated data as vexaline-capture plays it. Do not edit by hand:\n"
    "# CONTRIBUTING.md (\"Checking that the show did not change\") says how to regenerate it.\n"
    "#\n"
    "# scene: its name in the trace (- for frames of no scene; end for the 5 s of end text the\n"
    "# video holds), first and last display frame, frames, FNV-1a 64 of its trace lines, then\n"
    "# the stereo sample frames of the video's sound from its first display frame on, and their\n"
    "# FNV-1a 64 as 16-bit little-endian samples.\n";

std::string hex(uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

std::string format(const Digest& d)
{
    std::string s = kDigestHeading;
    char line[200];
    for (const SceneRow& r : d.scenes) {
        const bool frames = r.last >= r.first;
        const auto number = [&](int64_t n) { return frames ? std::to_string(n) : std::string(kNoScene); };
        std::snprintf(line, sizeof line, "scene %-8s %5s %5s %5s %16s %7" PRId64 " %s\n", r.name.c_str(),
                      number(r.first).c_str(), number(r.last).c_str(), number(r.last - r.first + 1).c_str(),
                      frames ? hex(r.traceHash).c_str() : "-", r.soundFrames, hex(r.soundHash).c_str());
        s += line;
    }
    s += "#\n# text: what the show printed on standard output; its end text comes last.\n";
    for (const std::string& t : d.text) s += t.empty() ? "text\n" : "text " + t + "\n";
    s += "#\n# frames: from the display frame named, one character per frame: the top 6 bits of the\n"
         "# FNV-1a 64 of its trace line, as a base64 digit. A line never holds two scenes.\n";
    for (const SceneRow& r : d.scenes)
        for (int64_t from = r.first; from <= r.last; from += kChecksPerLine) {
            std::string checks;
            for (int64_t f = from; f <= std::min(r.last, from + kChecksPerLine - 1); ++f)
                checks += d.checks.count(f) ? d.checks.at(f) : '?';
            s += "frames " + std::to_string(from) + " " + checks + "\n";
        }
    return s;
}

// A digest's text read back; what does not parse is left out, and so shows as a difference.
Digest parse(const std::string& text)
{
    Digest d;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "text") {
            d.text.push_back(line.size() > 5 ? line.substr(5) : "");
        } else if (kind == "scene") {
            SceneRow r;
            std::string first, last, frames, trace, sound;
            words >> r.name >> first >> last >> frames >> trace >> r.soundFrames >> sound;
            if (first != "-") {
                r.first = std::strtoll(first.c_str(), nullptr, 10);
                r.last = std::strtoll(last.c_str(), nullptr, 10);
                r.traceHash = std::strtoull(trace.c_str(), nullptr, 16);
            }
            r.soundHash = std::strtoull(sound.c_str(), nullptr, 16);
            d.scenes.push_back(r);
        } else if (kind == "frames") {
            int64_t from = 0;
            std::string checks;
            words >> from >> checks;
            for (size_t i = 0; i < checks.size(); ++i) d.checks[from + int64_t(i)] = checks[i];
        }
    }
    return d;
}

std::string describe(const SceneRow& r)
{
    if (r.last < r.first) return "no display frames";
    return "frames " + std::to_string(r.first) + "-" + std::to_string(r.last) + ", trace lines " + hex(r.traceHash);
}

// What differs, first in the show's order: the scene, the display frame, the sound, the text.
std::string explain(const Digest& want, const Digest& got)
{
    std::ostringstream why;
    bool picturesDiffer = false;
    const size_t rows = std::max(want.scenes.size(), got.scenes.size());
    const SceneRow none{"(none)"};
    const auto row = [&](const Digest& d, size_t i) -> const SceneRow& {
        return i < d.scenes.size() ? d.scenes[i] : none;
    };
    for (size_t i = 0; i < rows; ++i)
        if (!row(want, i).samePictures(row(got, i))) {
            why << "  pictures: the first scene whose frames differ is " << row(got, i).name << " ("
                << describe(row(got, i)) << "; the digest: " << row(want, i).name << ", " << describe(row(want, i))
                << ")\n";
            picturesDiffer = true;
            break;
        }
    bool frameNamed = false;
    const int64_t lastFrame = std::max(want.checks.empty() ? 0 : want.checks.rbegin()->first,
                                       got.checks.empty() ? 0 : got.checks.rbegin()->first);
    for (int64_t f = 1; f <= lastFrame; ++f) {
        const auto w = want.checks.find(f), g = got.checks.find(f);
        if (w != want.checks.end() && g != got.checks.end() && w->second == g->second) continue;
        std::string scene = "?";
        for (const SceneRow& r : (g != got.checks.end() ? got : want).scenes)
            if (f >= r.first && f <= r.last) scene = r.name;
        why << "  display frame " << f << " (" << scene << ") is the first "
            << (g == got.checks.end()    ? "the run did not reach"
                : w == want.checks.end() ? "past the digest's end"
                                         : "whose check differs")
            << "\n";
        frameNamed = true;
        break;
    }
    if (picturesDiffer && !frameNamed)
        why << "  no display frame's check differs: a changed frame keeps its 6-bit check one time in 64\n";
    for (size_t i = 0; i < rows; ++i)
        if (!row(want, i).sameSound(row(got, i))) {
            why << "  sound: the first scene whose sound differs is " << row(got, i).name << " ("
                << row(got, i).soundFrames << " sample frames, " << hex(row(got, i).soundHash)
                << "; the digest: " << row(want, i).name << ", " << row(want, i).soundFrames << ", "
                << hex(row(want, i).soundHash) << ")\n";
            break;
        }
    for (size_t i = 0; i < std::max(want.text.size(), got.text.size()); ++i) {
        const std::string w = i < want.text.size() ? want.text[i] : "(none)",
                          g = i < got.text.size() ? got.text[i] : "(none)";
        if (w != g) {
            why << "  text: line " << i + 1 << " is '" << g << "' (the digest: '" << w << "')\n";
            break;
        }
    }
    return why.str();
}

bool haveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

TEST(WholeShowDigest, TheWholeShowPlaysAsItsDigestRecords)
{
    VEXALINE_NEEDS(haveFfmpeg(), "ffmpeg (Debian ffmpeg) is missing");
    // The build's capture program, copied beside the build's data; or, to check what a package
    // installs, the one VEXALINE_DIGEST_CAPTURE names, where it is and with the data it finds
    // from there.
    const char* named = std::getenv("VEXALINE_DIGEST_CAPTURE");
    const bool installed = named && *named;
    // Two runs side by side, in folders of their own: the trace alone takes the capture's quicker
    // way to a picture's hash, the video the way every other output takes, and both must agree.
    ScratchDir dir;
    const fs::path traceRun = dir.path / "trace", videoRun = dir.path / "video";
    for (const fs::path& run : {traceRun, videoRun}) {
        fs::create_directory(run);
        if (!installed) fs::create_directory_symlink(VEXALINE_DATA, run / "data");
    }
    const auto capture = [&](const fs::path& run) {
        return installed ? programLine(named) : programCopy(run, VEXALINE_CAPTURE);
    };
    Process tracing(traceRun, "exec " + capture(traceRun) + " --trace trace.csv");
    // FLAC is lossless: the decoded track is the samples the capture wrote. The pictures are
    // the trace's business, so they are made as small as a video allows.
    Process recording(videoRun, "exec " + capture(videoRun) + " --trace trace.csv --video show.mkv --size 16x16");
    const Outcome traced = tracing.wait(), recorded = recording.wait();
    EXPECT_EQ(traced.status, 0) << traced.err;
    EXPECT_EQ(recorded.status, 0) << recorded.err;
    const Outcome decoded =
        runShell(videoRun, "ffmpeg -v error -y -i show.mkv -map 0:a -f s16le -c:a pcm_s16le sound.raw");
    EXPECT_EQ(decoded.status, 0) << decoded.err;

    const Digest got = digestOf(readTrace(traceRun / "trace.csv"), slurp(videoRun / "sound.raw"), traced.out);
    const std::string actual = format(got);
    const fs::path actualPath = VEXALINE_DIGEST_ACTUAL;
    std::ofstream(actualPath, std::ios::binary) << actual;

    const std::vector<TraceLine> videoTrace = readTrace(videoRun / "trace.csv"),
                                 trace = readTrace(traceRun / "trace.csv");
    for (size_t i = 0; i < std::max(trace.size(), videoTrace.size()); ++i)
        if (i >= trace.size() || i >= videoTrace.size() || trace[i].text != videoTrace[i].text) {
            ADD_FAILURE() << "a run with a video traces display frame " << i + 1 << " differently: '"
                          << (i < videoTrace.size() ? videoTrace[i].text : "(none)") << "' against '"
                          << (i < trace.size() ? trace[i].text : "(none)") << "'";
            break;
        }
    EXPECT_EQ(recorded.out, traced.out) << "a run with a video prints other text";

    if (const char* update = std::getenv("VEXALINE_UPDATE_DIGEST"); update && *update) {
        ASSERT_FALSE(::testing::Test::HasFailure()) << "the digest is kept as it was";
        ASSERT_FALSE(installed) << "the digest is the build's: it is kept as it was";
        std::ofstream(VEXALINE_DIGEST, std::ios::binary) << actual;
        std::printf("wrote %s\n", VEXALINE_DIGEST);
        return;
    }
    const std::string expected = slurp(VEXALINE_DIGEST);
    if (actual != expected)
        ADD_FAILURE() << "the show differs from " << VEXALINE_DIGEST << ":\n"
                      << explain(parse(expected), got) << "  this run's digest: diff -u " << VEXALINE_DIGEST << " "
                      << actualPath.string()
                      << "\n  a deliberate change regenerates the digest with VEXALINE_UPDATE_DIGEST=1 (see "
                         "CONTRIBUTING.md)";
}

}  // namespace
