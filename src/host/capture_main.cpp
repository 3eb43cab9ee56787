// vexaline-capture: the show on the headless machine, as fast as the processor allows, with
// a frame trace, chosen frames as PNG pictures and a video file with sound.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "drive_root.h"
#include "frame_list.h"
#include "headless_host.h"
#include "pc/machine.h"
#include "pc/picture.h"
#include "png_writer.h"
#include "program.h"
#include "version.h"
#include "video_writer.h"

namespace {

constexpr const char* kProgram = "vexaline-capture";

constexpr const char* kUsage =
    "usage: vexaline-capture [options]\n"
    "Runs the show without a window, as fast as it can go.\n"
    "\n"
    "  --trace FILE         write one CSV line per display frame:\n"
    "                       frame,time_us,mode,scene,picture_fnv1a64,border\n"
    "  --png DIR            write the frames chosen by --frames as DIR/frame-NNNNNN.png\n"
    "  --frames LIST        display frames for --png, e.g. 1,500,1000-1010\n"
    "  --video FILE         record every display frame and the music as FILE (.mkv with\n"
    "                       a chapter per scene and FLAC sound, or .mp4 with AAC sound)\n"
    "  --size WxH           the video's size, even numbers (default 1440x1080)\n"
    "  --frames-max N       end the show after display frame N\n"
    "  --key-at N[:KEY]     press a key just after display frame N (repeatable); KEY is\n"
    "                       space (the default), esc, enter, up, f1 or one character\n"
    "  --unthrottled        drop the period PC's pacing (frame copies and key tests cost nothing)\n"
    "  --retrace-unmeasurable  a multitasking host: the display period cannot be measured\n"
    "  --no-sound-device    a machine on which sound detection finds nothing at all, not even\n"
    "                       the offline recorder or the silent device\n"
    "  --help               this text\n"
    "  --version            the program's version\n"
    "\n"
    "With no output option it runs the whole show and, when it ends with status 0, prints one\n"
    "summary line on standard error.\n"
    "The exit status is the show's.\n"
    "\n";

// FNV-1a, 64 bits, of up to kTraceBatch pictures at once: the values pc::fnv1a64 gives.
constexpr size_t kTraceBatch = 4;
// Runs four hash chains over the length all the pictures share, then finishes any longer picture
// by itself. With three pictures the fourth lane repeats the first and its result is dropped. The
// count must not exceed kTraceBatch.
void fnv1a64Batch(const pc::Picture* const* pictures, size_t count, uint64_t* hashes)
{
    // Needed because idle lanes read entry 0, which flushTrace leaves unset when every waiting
    // picture is a repeat.
    if (count == 0) return;
    constexpr uint64_t kBasis = 0xcbf29ce484222325ull, kPrime = 0x100000001b3ull;
    const uint8_t* data[kTraceBatch];
    size_t common = SIZE_MAX;
    for (size_t k = 0; k < kTraceBatch; ++k) {
        const pc::Picture& p = *pictures[k < count ? k : 0];  // idle lanes repeat the first
        data[k] = p.rgb.data();
        common = std::min(common, p.rgb.size());
    }
    uint64_t h0 = kBasis, h1 = kBasis, h2 = kBasis, h3 = kBasis;
    for (size_t i = 0; i < common; ++i) {
        h0 = (h0 ^ data[0][i]) * kPrime;
        h1 = (h1 ^ data[1][i]) * kPrime;
        h2 = (h2 ^ data[2][i]) * kPrime;
        h3 = (h3 ^ data[3][i]) * kPrime;
    }
    const uint64_t lanes[kTraceBatch] = {h0, h1, h2, h3};
    for (size_t k = 0; k < count; ++k) {
        uint64_t h = lanes[k];
        const std::vector<uint8_t>& rgb = pictures[k]->rgb;
        // Pictures of different sizes can share a batch when the display mode changes within it;
        // the bytes past the shortest one are hashed here.
        for (size_t i = common; i < rgb.size(); ++i) h = (h ^ rgb[i]) * kPrime;
        hashes[k] = h;
    }
}

// Ctrl+C or SIGTERM: the show ends at the next display frame, as when a window is closed, so
// that a recording is finished and playable.
volatile std::sig_atomic_t interrupted = 0;
// Only stores the number, which is all a handler may safely do here. CaptureHost::pace polls it,
// and main builds the exit status from it.
void onSignal(int signal) { interrupted = signal; }

// A show of about this length; the real one is known only when it ends.
constexpr int64_t kExpectedShowSeconds = 110;

// The capture's sound card: the mixed music goes into the video, if one is recorded.
class OfflineCard : public pc::SoundCard {
public:
    OfflineCard()
    {
        info_.description = "Offline recorder (no audio output)";
        info_.cardType = 1;
        info_.cardNames = {"Offline 16-bit stereo mixer"};
    }
    const pc::SoundCardInfo& info() const override { return info_; }
    void play(pc::Time at, std::span<const int16_t> samples) override
    {
        // After the first sound error nothing more is sent; onFrame picks the text up with the
        // next picture and stops the show.
        if (!video || !error.empty()) return;
        const size_t count = samples.size() / 2;
        // The video begins with display frame 1; sound mixed before it is left out.
        const int64_t first = roundedDiv((at - pc::kFramePeriod) * pc::kSoundRate, pc::kDotClockHz);
        // Counted in stereo frames, two values each. A block of 1000 frames that starts 300 before
        // the video skips 300 and begins at value 600; a block wholly before it is skipped
        // entirely.
        const size_t skip = first < 0 ? size_t(std::min<int64_t>(-first, int64_t(count))) : 0;
        if (skip < count) video->addSound(first + int64_t(skip), samples.data() + 2 * skip, count - skip, error);
    }
    // Not owned; null when no video is recorded.
    host::VideoWriter* video = nullptr;
    std::string error;

private:
    // Rounds to the nearest whole number, halves away from zero, on both sides of zero: 7/2 gives
    // 4 and -7/2 gives -4. Plain integer division would cut towards zero and shift times before
    // the video's start the other way.
    static int64_t roundedDiv(int64_t n, int64_t d) { return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); }
    pc::SoundCardInfo info_;
};

// One line on the terminal, rewritten in place, while a video renders.
class Progress {
public:
    // `exact`: the run ends after `expected` frames; otherwise that is an estimate.
    Progress(int64_t expected, bool exact) : expected_(expected), exact_(exact), start_(Clock::now()), last_(start_) {}
    void update(int64_t frames)
    {
        const Clock::time_point now = Clock::now();
        // Redraws at most four times a second, and only when standard error is a terminal, so a
        // log file receives no progress lines.
        if (!enabled_ || now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        const double wall = std::chrono::duration<double>(now - start_).count();
        // Seconds of show recorded so far. Divided by the wall time this gives the speed: with 300
        // seconds of show left at 3x, the line says about 1:40.
        const double shown = double(frames) * double(pc::kFramePeriod) / double(pc::kDotClockHz);
        const double speed = wall > 0 ? shown / wall : 0;
        char line[160];
        // An estimated length can be passed, so from there on no percentage or time left is shown.
        if (frames < expected_) {
            const double left = speed > 0 ? double(expected_ - frames) * double(pc::kFramePeriod) /
                                                double(pc::kDotClockHz) / speed
                                          : 0;
            std::snprintf(line, sizeof line, "frame %" PRId64 " of %s%" PRId64 " (%d%%), %.1fx real time, about %d:%02d left",
                          frames, exact_ ? "" : "about ", expected_, int(frames * 100 / expected_), speed, int(left) / 60, int(left) % 60);
        } else {
            std::snprintf(line, sizeof line, "frame %" PRId64 ", %.1fx real time, nearly done", frames, speed);
        }
        // Padding to 80 columns covers the tail of a longer line drawn before it.
        std::fprintf(stderr, "\r%s: %-80s", kProgram, line);
        std::fflush(stderr);
        shownLine_ = true;
    }
    // Takes the line off the terminal, to be drawn again at the next update.
    void clear()
    {
        if (!shownLine_) return;
        // Blanks 100 columns, enough for the 18 of the program's name and the 80 of the padded
        // line.
        std::fprintf(stderr, "\r%*s\r", 100, "");
        std::fflush(stderr);
        shownLine_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    int64_t expected_;
    bool exact_;
    Clock::time_point start_, last_;
    bool enabled_ = isatty(STDERR_FILENO) == 1;
    bool shownLine_ = false;
};

// The headless host that can end the show early, after a chosen frame or when the output
// cannot be written, and keeps the show's messages off the progress line.
class CaptureHost : public host::HeadlessHost {
public:
    // Returning false ends the show. A negative framesMax means no limit; with a limit of 1000 the
    // show goes on while fewer than 1000 frames have been scanned out.
    bool pace(pc::Machine& machine, pc::Time) override
    {
        return !stop && !interrupted && (framesMax < 0 || machine.framesScannedOut() < framesMax);
    }
    void console(pc::Stream stream, std::string_view text) override
    {
        // Without this the message would be written onto the end of the progress line.
        if (progress) progress->clear();
        HeadlessHost::console(stream, text);
    }
    int64_t framesMax = -1;
    // Set by onFrame once an output has failed.
    bool stop = false;
    Progress* progress = nullptr;
};

// Tries the names first, then takes a single printable ASCII character as itself. A bare space, an
// empty name and bytes beyond ASCII are refused, so space has to be given by name.
std::optional<pc::Key> parseKey(std::string_view name)
{
    if (name == "space") return pc::keys::kSpace;
    if (name == "esc") return pc::keys::kEscape;
    if (name == "enter") return pc::keys::kEnter;
    if (name == "up") return pc::keys::kUp;
    if (name == "f1") return pc::keys::kF1;
    if (name.size() == 1 && name[0] > ' ' && name[0] < 127) return pc::Key{0, uint8_t(name[0])};
    return std::nullopt;
}

const char* modeName(uint16_t mode)
{
    switch (mode) {
    case 0x03: return "03h";
    case 0x13: return "13h";
    default: return "111h";
    }
}

// Returns the status for a capture that could not do its work, so that callers can print and leave
// in one statement.
int fail(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return 2;
}

}  // namespace

// Checks all the options, finds the show's data, opens the outputs, runs the show with onFrame
// feeding them, and then completes them. The objects that the host and the machine point to live
// in this function, so they must be declared before the show runs.
int main(int argc, char** argv)
{
    std::string tracePath, pngDir, framesText, videoPath, sizeText = "1440x1080", framesMaxText;
    pc::MachineConfig config;
    CaptureHost headless;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument whatever it looks like, even one that begins with dashes, and
        // moves the loop past it. At the end of the list it returns false and leaves the target
        // alone.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs(host::dataFolderHelp().c_str(), stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("%s %s\n", kProgram, host::kVersion);
            return 0;
        } else if (arg == "--trace") {
            if (!value(tracePath)) return fail("--trace needs a file name");
        } else if (arg == "--png") {
            if (!value(pngDir)) return fail("--png needs a folder");
        } else if (arg == "--frames") {
            if (!value(framesText)) return fail("--frames needs a list such as 1,500,1000-1010");
        } else if (arg == "--video") {
            if (!value(videoPath)) return fail("--video needs a file name");
        } else if (arg == "--size") {
            if (!value(sizeText)) return fail("--size needs a width and height such as 1440x1080");
        } else if (arg == "--frames-max") {
            if (!value(framesMaxText)) return fail("--frames-max needs a display frame number");
        } else if (arg == "--key-at") {
            std::string keyText;
            if (!value(keyText)) return fail("--key-at needs a display frame number");
            // Splits at the first colon: 500 alone means space, 500:esc means escape, and 500::
            // presses the colon itself.
            const size_t colon = keyText.find(':');
            const auto frame = host::FrameList::parse(keyText.substr(0, colon));
            const auto key = colon == std::string::npos ? std::optional(pc::keys::kSpace) : parseKey(keyText.substr(colon + 1));
            // The list parser also accepts lists and ranges, of which last() would quietly use
            // only the end, so the separators are refused.
            if (!frame || keyText.substr(0, colon).find_first_of(",-") != std::string::npos)
                return fail("--key-at: '" + keyText + "' is not a display frame number");
            if (!key) return fail("--key-at: unknown key in '" + keyText + "'");
            headless.pressAt(frame->last(), *key);
        } else if (arg == "--unthrottled") {
            config.unthrottled = true;
        } else if (arg == "--retrace-unmeasurable") {
            config.timeSlicedHost = true;
        } else if (arg == "--no-sound-device") {
            config.silentSoundDevice = false;
        } else {
            return fail("unknown option '" + std::string(arg) + "' (see --help)");
        }
    }
    std::optional<host::FrameList> frames;
    if (!framesText.empty()) {
        frames = host::FrameList::parse(framesText);
        if (!frames) return fail("--frames: '" + framesText + "' is not a list such as 1,500,1000-1010");
    }
    // Each of the two options is useless without the other, so giving one alone is an error.
    if (!pngDir.empty() && !frames) return fail("--png needs --frames");
    if (frames && pngDir.empty()) return fail("--frames goes with --png");

    if (!framesMaxText.empty()) {
        const auto last = host::FrameList::parse(framesMaxText);
        if (!last || framesMaxText.find_first_of(",-") != std::string::npos)
            return fail("--frames-max: '" + framesMaxText + "' is not a display frame number");
        headless.framesMax = last->last();
    }
    int videoWidth = 0, videoHeight = 0;
    {
        char extra = 0;
        // The extra character catches trailing text: 1440x1080p converts three items instead of
        // two and is refused. Whether the size suits a video is left to the writer's open.
        if (std::sscanf(sizeText.c_str(), "%dx%d%c", &videoWidth, &videoHeight, &extra) != 2)
            return fail("--size: '" + sizeText + "' is not a size such as 1440x1080");
    }

    std::string why;
    // Looked up before any output is opened, so missing data does not empty an existing trace
    // file.
    const auto root = host::findDriveRoot(why);
    if (!root) return fail(why);
    config.driveRoot = *root;

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> trace(nullptr, std::fclose);
    if (!tracePath.empty()) {
        trace.reset(std::fopen(tracePath.c_str(), "w"));
        if (!trace) return fail("cannot write " + tracePath + ": " + std::strerror(errno));
        std::fputs("frame,time_us,mode,scene,picture_fnv1a64,border\n", trace.get());
    }
    if (!pngDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(pngDir, ec);
        if (ec) return fail("cannot create " + pngDir + ": " + ec.message());
    }

    std::unique_ptr<host::VideoWriter> video;
    if (!videoPath.empty()) {
        video = std::make_unique<host::VideoWriter>();
        std::string why;
        if (!video->open(videoPath, videoWidth, videoHeight, why)) return fail(why);
    }

    OfflineCard card;
    card.video = video.get();
    // With --no-sound-device the offline card is not offered to the machine.
    if (config.silentSoundDevice) config.soundCards = {&card};
    config.textFont = host::loadConsoleFont();

    const int64_t expectedFrames = headless.framesMax >= 0
                                       ? headless.framesMax
                                       : kExpectedShowSeconds * pc::kDotClockHz / pc::kFramePeriod;
    Progress progress(expectedFrames, headless.framesMax >= 0);
    headless.progress = &progress;

    // Trace lines wait in fours, so that four pictures are hashed side by side (FNV-1a is one
    // long chain of multiplications; four chains keep the multiplier busy). A picture like the
    // one before it keeps that one's hash: comparing costs far less than hashing.
    struct Traced {
        pc::Picture picture;
        int64_t frame = 0, microseconds = 0;
        std::string scene;
        // The pixels equal those of the frame before, so its hash is reused.
        bool repeat = false;
        uint64_t hash = 0;
    };
    // Slots fill from 0. The spare slot keeps the last picture and hash of the finished batch, so
    // a repeat is recognised across the boundary between batches.
    std::array<Traced, kTraceBatch + 1> traced;  // the last slot: the frame before the batch
    size_t waiting = 0;
    bool havePrevious = false;
    // Hashes the waiting pictures that are not repeats, then writes all the waiting lines in frame
    // order.
    auto flushTrace = [&] {
        const pc::Picture* fresh[kTraceBatch];
        uint64_t hashes[kTraceBatch];
        size_t count = 0;
        for (size_t k = 0; k < waiting; ++k)
            if (!traced[k].repeat) fresh[count++] = &traced[k].picture;
        fnv1a64Batch(fresh, count, hashes);
        count = 0;
        for (size_t k = 0; k < waiting; ++k) {
            Traced& t = traced[k];
            // Goes upwards so that the hash before is already known. For pictures A, A, B, B only
            // slots 0 and 2 are hashed, and slots 1 and 3 copy from their neighbours; a repeat in
            // slot 0 takes the spare slot's hash.
            t.hash = t.repeat ? traced[k == 0 ? kTraceBatch : k - 1].hash : hashes[count++];
            std::fprintf(trace.get(), "%" PRId64 ",%" PRId64 ",%s,%s,%016" PRIx64 ",%u\n", t.frame, t.microseconds,
                         modeName(t.picture.mode), t.scene.c_str(), t.hash, unsigned(t.picture.borderIndex));
        }
        if (waiting > 0) {
            // A swap avoids copying the pixels and hands the old buffer back for reuse. It has to
            // come after the lines are written, since they read the mode and border from these
            // pictures.
            std::swap(traced[waiting - 1].picture, traced[kTraceBatch].picture);
            traced[kTraceBatch].hash = traced[waiting - 1].hash;
        }
        waiting = 0;
    };
    pc::Picture untraced;
    std::string outputError, scene;
    headless.onFrame = [&](pc::Machine& machine, int64_t frame, pc::Time at) {
        const bool wantPng = frames && frames->contains(frame);
        // Capturing a picture is skipped when no output wants this frame.
        if (!trace && !wantPng && !video) return;
        // With a trace the picture is captured straight into its slot; otherwise one buffer serves
        // all frames.
        pc::Picture& picture = trace ? traced[waiting].picture : untraced;
        pc::capturePicture(machine, picture);
        if (trace) {
            Traced& t = traced[waiting];
            const pc::Picture& previous = traced[waiting == 0 ? kTraceBatch : waiting - 1].picture;
            t.frame = frame;
            t.microseconds = pc::toMicroseconds(at);
            t.scene = machine.scene();
            // Only pixels are compared, since only they are hashed; mode and border are still
            // written from each frame's own picture. The flag keeps the first frame from passing
            // as a repeat of the empty spare slot.
            t.repeat = havePrevious && picture.rgb == previous.rgb;
            havePrevious = true;
            ++waiting;
        }
        if (video && outputError.empty()) {
            // Comes before addPicture because a chapter starts or ends with the next picture
            // given. The remembered scene starts empty, so an unnamed opening makes no call.
            if (machine.scene() != scene) {
                scene = machine.scene();
                if (scene.empty())
                    video->endChapter();
                else
                    video->beginChapter(scene);
            }
            std::string why;
            // A sound error is reported in preference to the picture's, and it stops the show even
            // if the picture itself was accepted.
            if (!video->addPicture(picture, why) || !card.error.empty()) outputError = card.error.empty() ? why : card.error;
            progress.update(frame);
        }
        if (wantPng && outputError.empty()) {
            char name[32];
            // At least six digits, so that the files sort in frame order.
            std::snprintf(name, sizeof name, "frame-%06" PRId64 ".png", frame);
            std::string why;
            const std::string path = (std::filesystem::path(pngDir) / name).string();
            if (!host::writePng(path, picture.rgb, picture.width, picture.height, why))
                outputError = "cannot write " + path + ": " + why;
        }
        if (!outputError.empty()) headless.stop = true;
        // Must be the last step: flushing swaps the picture in the final slot away, while the
        // video and PNG steps above still read it.
        if (waiting == kTraceBatch) flushTrace();
    };

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const auto wallStart = std::chrono::steady_clock::now();
    pc::Machine machine(headless, config);
    const int status = host::runShow(machine, kProgram);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // Writes the last lines, fewer than four, that never filled a batch.
    if (trace) flushTrace();

    // Written lines may still sit in the stream's buffer; flushing here brings out a failure such
    // as a full disk while it can still change the exit status.
    if (trace && (std::fflush(trace.get()) != 0 || std::ferror(trace.get())))
        return fail("cannot write " + tracePath + ": " + std::strerror(errno));
    progress.clear();
    // The first output error decides the result, and the recording is then not finished.
    if (!outputError.empty()) return fail(outputError);
    // Reached also when the show failed or a signal stopped it, so the frames recorded until then
    // still get their index.
    if (video) {
        std::string why;
        if (!video->finish(why)) return fail(why);
        // Measured anew, so the reported time includes finishing the file.
        const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const double shown = double(video->pictures()) * double(pc::kFramePeriod) / double(pc::kDotClockHz);
        std::fprintf(stderr, "%s: wrote %s: %" PRId64 " display frames, %.2f s, in %.2f s (%.1fx real time)\n",
                     kProgram, videoPath.c_str(), video->pictures(), shown, total, total > 0 ? shown / total : 0.0);
    } else if (tracePath.empty() && pngDir.empty() && status == 0) {
        // After a failure the show's own line is the one the user should see last.
        std::fprintf(stderr, "%s: %" PRId64 " display frames, show time %.2f s, wall time %.2f s\n", kProgram,
                     machine.framesScannedOut(), double(pc::toMicroseconds(machine.now())) / 1e6, wall);
    }
    if (interrupted) {
        std::fprintf(stderr, "%s: stopped by a signal at display frame %" PRId64 "\n", kProgram, machine.framesScannedOut());
        // The shell's convention for a run ended by a signal: 130 for SIGINT, 143 for SIGTERM. It
        // takes the place of the show's own status.
        return 128 + int(interrupted);
    }
    return status;
}
