// vexaline-capture: the show on the headless machine, as fast as the processor allows, with
// a frame trace, chosen frames as PNG pictures and a video file with sound.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "capture_options.h"
#include "capture_signals.h"
#include "frame_list.h"
#include "frame_trace.h"
#include "host/common/drive_root.h"
#include "host/common/headless_host.h"
#include "host/common/png_writer.h"
#include "host/common/program.h"
#include "host/common/version.h"
#include "pc/machine.h"
#include "pc/picture.h"
#include "video_writer.h"

namespace {

constexpr const char* kProgram = "vexaline-capture";

// Exit statuses of the capture's own, beside the show's and runShow's.
constexpr int kStatusBadRequest = 2;      // a bad command line or an output that cannot be written
constexpr int kStatusFramesPastEnd = 4;   // asked-for frames or keys the run never reached

// The generated data's show lasts this long; another data folder may differ, so the
// progress line calls it "about" unless --frames-max ends the run sooner.
constexpr int64_t kShowFrames = 7640;

// A whole show's recording ends on its end text, held this long in silence.
constexpr int64_t kEndTextFrames = (5 * pc::kDotClockHz + pc::kFramePeriod - 1) / pc::kFramePeriod;

// What a viewer of the video sees as chapter names; the trace keeps the show's own.
std::string chapterTitle(const std::string& scene)
{
    static const std::pair<const char*, const char*> kTitles[] = {
        {"intro", "Intro"},       {"logo", "Logo"},         {"spline1", "Flight 1"},   {"wormhole", "Wormhole"},
        {"credits", "Credits"},   {"spline2", "Flight 2"},  {"plasma", "Plasma"},      {"spline3", "Flight 3"},
        {"blobs", "Twin blobs"},  {"dragon", "Dragon"},     {"spline4", "Flight 4"},
    };
    for (const auto& [name, title] : kTitles)
        if (scene == name) return title;
    return scene;
}

// A descriptor 0, 1 or 2 left closed by whoever started us would be taken by the first file
// we open, and the show's text would land in the trace or the video.
void ensureStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

bool sameFile(int fd, const struct stat& other)
{
    struct stat s {};
    return fstat(fd, &s) == 0 && s.st_dev == other.st_dev && s.st_ino == other.st_ino;
}

// Where a name leads, through links of either kind, even to a file not made yet.
std::filesystem::path resolvedName(const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(name, ec);
    // weakly_canonical leaves a link to a file not made yet as it is.
    for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return fs::weakly_canonical(p, ec);
}

// Two names of one file, whether or not it exists yet.
bool nameSameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return resolvedName(a) == resolvedName(b);
}

// A PNG frame's file name in the --png folder.
std::string pngName(int64_t frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06" PRId64 ".png", frame);
    return name;
}

// A name that leads to one of the PNG frames asked for, which would overwrite it or be
// overwritten by it.
bool namesAPngFrame(const std::string& name, const host::CaptureOptions& options)
{
    if (name.empty() || options.pngDir.empty() || !options.frames) return false;
    const std::filesystem::path file = resolvedName(name);
    if (file.parent_path() != resolvedName(options.pngDir)) return false;
    const std::string base = file.filename().string();
    constexpr std::string_view kStart = "frame-", kEnd = ".png";
    if (!base.starts_with(kStart) || !base.ends_with(kEnd)) return false;
    const std::string digits = base.substr(kStart.size(), base.size() - kStart.size() - kEnd.size());
    if (digits.empty() || digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int64_t frame = std::stoll(digits);
    return pngName(frame) == base && options.frames->contains(frame);
}

// An output file that is standard output. /dev/null takes both without mixing them.
bool reachesStdout(const struct stat& file)
{
    struct stat null {};
    const bool discards = stat("/dev/null", &null) == 0 && S_ISCHR(file.st_mode) && file.st_rdev == null.st_rdev;
    return sameFile(STDOUT_FILENO, file) && !discards;
}

int statusForWriteFailure(int number) { return number == EPIPE ? 128 + SIGPIPE : kStatusBadRequest; }

// The show's text and our own lines on the standard streams. Our lines always begin a line
// of their own, even after show text that ended without one ("Error opening raw data ...!"),
// on either stream when both reach the same terminal or file.
class Console {
public:
    void start()
    {
        struct stat out {};
        sameDestination_ = fstat(STDOUT_FILENO, &out) == 0 && sameFile(STDERR_FILENO, out);
    }
    // False, with errno set, when the text could not be written.
    bool write(std::FILE* f, std::string_view text)
    {
        if (text.empty()) return true;
        const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
        midLine(f) = text.back() != '\n';
        return ok;
    }
    void say(const std::string& line)
    {
        if (midLine(stderr) || (sameDestination_ && midLine(stdout))) std::fputc('\n', stderr);
        std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
        std::fflush(stderr);
        midLine(stderr) = false;
        if (sameDestination_) midLine(stdout) = false;
    }

private:
    bool& midLine(std::FILE* f) { return f == stdout ? outMidLine_ : errMidLine_; }
    bool sameDestination_ = false, outMidLine_ = false, errMidLine_ = false;
};
Console streams;

int fail(const std::string& message)
{
    streams.say(message);
    return kStatusBadRequest;
}

// What the signal thread needs when the main flow does not come to take a signal.
std::atomic<std::FILE*> openTrace{nullptr};
std::atomic<int64_t> framesSoFar{0};
std::atomic<bool> videoOpen{false};

// The main flow is blocked (in a read, or opening a FIFO that nobody reads) or a second
// signal came: end now. The trace keeps its whole lines; a video cannot be finished from here.
void onStalled(int signal)
{
    if (std::FILE* trace = openTrace.load(); trace && ftrylockfile(trace) == 0) {
        fflush_unlocked(trace);
        funlockfile(trace);
    }
    char line[200];
    // A progress line may stand on the terminal without its line end.
    const int n = std::snprintf(line, sizeof line, "%s%s: stopped by a signal at display frame %" PRId64 "%s\n",
                                isatty(STDERR_FILENO) ? "\n" : "", kProgram, framesSoFar.load(),
                                videoOpen.load() ? "; the video is not finished" : "");
    if (n > 0 && ::write(STDERR_FILENO, line, size_t(std::min(n, int(sizeof line) - 1))) < 0) {
        // Nowhere left to say it.
    }
    _exit(128 + signal);
}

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
        if (!video || !error.empty()) return;
        const size_t count = samples.size() / 2;
        // The video begins with display frame 1; sound mixed before it is left out.
        const int64_t first = roundedDiv((at - pc::kFramePeriod) * pc::kSoundRate, pc::kDotClockHz);
        const size_t skip = first < 0 ? size_t(std::min<int64_t>(-first, int64_t(count))) : 0;
        if (skip < count) video->addSound(first + int64_t(skip), samples.data() + 2 * skip, count - skip, error);
    }
    bool discardsSamples() const override { return video == nullptr; }
    host::VideoWriter* video = nullptr;
    std::string error;

private:
    static int64_t roundedDiv(int64_t n, int64_t d) { return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); }
    pc::SoundCardInfo info_;
};

// One line on the terminal, rewritten in place, while a video renders.
class Progress {
public:
    // `exact`: the run ends after `expected` frames; otherwise that is an estimate.
    Progress(int64_t expected, bool exact) : expected_(std::max<int64_t>(1, expected)), exact_(exact) {}
    void update(int64_t frames)
    {
        const Clock::time_point now = Clock::now();
        if (!enabled_ || now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        const double wall = std::chrono::duration<double>(now - start_).count();
        const double shown = double(frames) * double(pc::kFramePeriod) / double(pc::kDotClockHz);
        const double speed = wall > 0 ? shown / wall : 0;
        char line[160];
        if (frames < expected_) {
            double left = speed > 0 ? double(expected_ - frames) * double(pc::kFramePeriod) / double(pc::kDotClockHz) / speed : 0;
            left = std::clamp(left, 0.0, 99.0 * 3600);  // a stalled start promises nothing sensible
            const int seconds = int(left);
            std::snprintf(line, sizeof line, "frame %" PRId64 " of %s%" PRId64 " (%d%%), %.1fx real time, about %d:%02d left",
                          frames, exact_ ? "" : "about ", expected_, int(frames * 100 / expected_), speed, seconds / 60,
                          seconds % 60);
        } else {
            std::snprintf(line, sizeof line, "frame %" PRId64 ", %.1fx real time, nearly done", frames, speed);
        }
        std::fprintf(stderr, "\r%s: %-80s", kProgram, line);
        std::fflush(stderr);
        shownLine_ = true;
    }
    // Takes the line off the terminal, to be drawn again at the next update.
    void clear()
    {
        if (!shownLine_) return;
        std::fprintf(stderr, "\r%*s\r", 100, "");
        std::fflush(stderr);
        shownLine_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    int64_t expected_;
    bool exact_;
    Clock::time_point start_ = Clock::now(), last_ = start_;
    bool enabled_ = isatty(STDERR_FILENO) == 1;
    bool shownLine_ = false;
};

// Why the capture ended the show before the show ended itself.
enum class Stop { None, FramesMax, Signal, Output };

// The outputs of a run: the trace, the PNG frames and the video, fed one display frame at a
// time. The first output that fails stops the run; its reason is kept for the last line.
class Recorder {
public:
    explicit Recorder(const host::CaptureOptions& options) : options_(options) {}
    ~Recorder() { openTrace = nullptr; }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Opens every output asked for; false with one line of reason.
    bool open(std::string& why)
    {
        if (!options_.tracePath.empty()) {
            traceFile_.reset(std::fopen(options_.tracePath.c_str(), "w"));
            if (!traceFile_) {
                why = "cannot write " + options_.tracePath + ": " + std::strerror(errno);
                return false;
            }
            trace_ = std::make_unique<host::FrameTrace>(traceFile_.get());
            openTrace = traceFile_.get();
            struct stat s {};
            outputOnStdout_ = fstat(fileno(traceFile_.get()), &s) == 0 && reachesStdout(s);
        }
        if (!options_.pngDir.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(options_.pngDir, ec);
            if (ec) {
                why = "cannot create " + options_.pngDir + ": " + ec.message();
                return false;
            }
        }
        if (!options_.videoPath.empty()) {
            video_ = std::make_unique<host::VideoWriter>();
            if (!video_->open(options_.videoPath, options_.videoWidth, options_.videoHeight, why)) return false;
            videoOpen = true;
            struct stat s {};
            outputOnStdout_ = outputOnStdout_ || (stat(options_.videoPath.c_str(), &s) == 0 && reachesStdout(s));
        }
        card.video = video_.get();
        return true;
    }

    // The trace or the video goes where the show's text would: that text goes to standard
    // error instead.
    bool outputOnStdout() const { return outputOnStdout_; }
    bool recordsVideo() const { return video_ != nullptr; }

    void frame(pc::Machine& machine, int64_t frame, pc::Time at, Progress& progress)
    {
        framesSoFar = frame;
        const bool wantPng = options_.frames && options_.frames->contains(frame);
        if ((!trace_ && !wantPng && !video_) || failed()) return;
        pc::Picture& picture = trace_ ? trace_->nextPicture() : untraced_;
        pc::capturePicture(machine, picture);
        std::string why;
        if (video_) {
            if (machine.scene() != scene_) {
                scene_ = machine.scene();
                if (scene_.empty())
                    video_->endChapter();
                else
                    video_->beginChapter(chapterTitle(scene_));
            }
            if (!video_->addPicture(picture, why) || !card.error.empty()) noteFailure(card.error.empty() ? why : card.error);
            progress.update(frame);
        }
        if (wantPng && !failed()) {
            const std::string path = (std::filesystem::path(options_.pngDir) / pngName(frame)).string();
            if (!host::writePng(path, picture.rgb, picture.width, picture.height, why))
                noteFailure("cannot write " + path + ": " + why);
        }
        // The picture is the trace's from here on: the batch may swap it away.
        if (trace_ && !trace_->add(frame, pc::toMicroseconds(at), machine.scene(), why)) noteTraceFailure(why);
    }

    // The show ended by itself: a recording holds its last screen, the end text, in silence.
    void holdEndScreen(const pc::Machine& machine)
    {
        if (!video_ || failed()) return;
        pc::Picture screen;
        pc::capturePicture(machine, screen);
        video_->endSound();
        video_->beginChapter("End");
        std::string why;
        for (int64_t i = 0; i < kEndTextFrames && !failed(); ++i)
            if (!video_->addPicture(screen, why)) noteFailure(why);
        heldEnd_ = !failed();
    }

    // Finishes every output; the summary line of a video comes last.
    void finish(const std::chrono::steady_clock::time_point& wallStart)
    {
        std::string why;
        if (trace_ && !trace_->finish(why)) noteTraceFailure(why);
        if (video_) {
            // A video whose run failed elsewhere is still made playable, as far as it got.
            if (!video_->finish(why)) noteFailure(why);
            videoOpen = false;
            if (!failed()) {
                const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
                const int64_t shownFrames = video_->pictures() - (heldEnd_ ? kEndTextFrames : 0);
                const double shown = double(video_->pictures()) * double(pc::kFramePeriod) / double(pc::kDotClockHz);
                char line[400];
                std::snprintf(line, sizeof line, "wrote %s: %" PRId64 " display frames%s, %.2f s, in %.2f s (%.1fx real time)",
                              options_.videoPath.c_str(), shownFrames, heldEnd_ ? " and 5 s of the end text" : "", shown,
                              total, total > 0 ? shown / total : 0.0);
                streams.say(line);
            }
        }
        // The file itself is closed at exit: the signal thread may still flush it until then.
    }

    // Standard output or error could not be written.
    void noteStreamFailure(const char* stream, int number)
    {
        if (!failed()) failureErrno_ = number;
        noteFailure(std::string("cannot write ") + stream + ": " + std::strerror(number));
    }

    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    int failureErrno() const { return failureErrno_; }

    OfflineCard card;

private:
    void noteFailure(const std::string& why)
    {
        if (failure_.empty()) failure_ = why;
    }
    void noteTraceFailure(const std::string& why)
    {
        if (!failed()) failureErrno_ = trace_ ? trace_->failedErrno() : 0;
        noteFailure("cannot write " + options_.tracePath + ": " + why);
    }

    const host::CaptureOptions& options_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> traceFile_{nullptr, std::fclose};
    std::unique_ptr<host::FrameTrace> trace_;
    bool outputOnStdout_ = false;
    std::unique_ptr<host::VideoWriter> video_;
    pc::Picture untraced_;
    std::string scene_;
    bool heldEnd_ = false;
    std::string failure_;
    int failureErrno_ = 0;
};

// The headless host that can end the show early (after a chosen frame, at a signal, when an
// output cannot be written) and keeps the show's text off the progress line.
class CaptureHost : public host::HeadlessHost {
public:
    CaptureHost(Recorder& recorder, Progress& progress, int64_t framesMax)
        : recorder_(recorder), progress_(progress), framesMax_(framesMax)
    {
        forwardConsole = false;
        onFrame = [this](pc::Machine& machine, int64_t frame, pc::Time at) { recorder_.frame(machine, frame, at, progress_); };
    }
    bool pace(pc::Machine& machine, pc::Time) override
    {
        if (stop_ == Stop::None) {
            if (host::caughtStopSignal() != 0)
                stop_ = Stop::Signal;
            else if (recorder_.failed())
                stop_ = Stop::Output;
            else if (framesMax_ >= 0 && machine.framesScannedOut() >= framesMax_)
                stop_ = Stop::FramesMax;
        }
        if (stop_ != Stop::None) host::takeStopSignal();
        return stop_ == Stop::None;
    }
    void console(pc::Stream stream, std::string_view text) override
    {
        HeadlessHost::console(stream, text);
        progress_.clear();
        const bool toOut = stream == pc::Stream::Out && !recorder_.outputOnStdout();
        if (!streams.write(toOut ? stdout : stderr, text))
            recorder_.noteStreamFailure(toOut ? "standard output" : "standard error", errno);
    }
    Stop stopped() const { return stop_; }

private:
    Recorder& recorder_;
    Progress& progress_;
    int64_t framesMax_;
    Stop stop_ = Stop::None;
};

// What was asked for and never came: frames past the end of the run, keys after it.
std::string pastTheEnd(const host::CaptureOptions& options, int64_t frames, bool endedByLimit)
{
    std::string asked;
    bool plural = false;
    if (options.frames) {
        const std::string missing = options.frames->after(frames);
        if (!missing.empty()) {
            plural = missing.find_first_of(",-") != std::string::npos;
            asked = (plural ? "frames " : "frame ") + missing;
        }
    }
    std::string keys;
    int keyCount = 0;
    for (const auto& [frame, key] : options.keys) {
        if (frame <= frames) continue;
        keys += (keyCount++ ? "," : "") + std::to_string(frame);
    }
    if (keyCount > 0) {
        if (!asked.empty()) asked += " and ";
        asked += keyCount > 1 ? "the keys at display frames " + keys : "the key at display frame " + keys;
        plural = plural || keyCount > 1 || asked.find(" and ") != std::string::npos;
    }
    if (asked.empty()) return "";
    return asked + (plural ? " are" : " is") + " past the end of the " +
           (endedByLimit ? "run (--frames-max " + std::to_string(options.framesMax) + ")"
                         : "show (" + std::to_string(frames) + " display frames)");
}

}  // namespace

int main(int argc, char** argv)
{
    ensureStandardStreams();
    host::startStopSignals(std::chrono::seconds(2), onStalled);
    streams.start();

    std::string why;
    const std::optional<host::CaptureOptions> parsed = host::parseCaptureOptions(argc, argv, why);
    if (!parsed) return fail(why);
    const host::CaptureOptions& options = *parsed;
    if (options.help || options.version) {
        const std::string text = options.help ? std::string(host::kCaptureUsage) + "\n" + host::dataFolderHelp()
                                              : std::string(kProgram) + " " + host::kVersion + "\n";
        if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
            const int number = errno;
            fail(std::string("cannot write standard output: ") + std::strerror(number));
            return statusForWriteFailure(number);
        }
        return 0;
    }
    if (!options.tracePath.empty() && !options.videoPath.empty() && nameSameFile(options.tracePath, options.videoPath))
        return fail("--trace and --video name the same file: " + options.videoPath);
    for (const auto& [option, name] : {std::pair{"--trace", options.tracePath}, {"--video", options.videoPath}})
        if (namesAPngFrame(name, options)) return fail(std::string(option) + " and --png name the same file: " + name);

    const auto root = host::findDriveRoot(why);
    if (!root) return fail(why);

    Recorder recorder(options);
    if (!recorder.open(why)) return fail(why);

    pc::MachineConfig config;
    config.driveRoot = *root;
    config.unthrottled = options.unthrottled;
    config.timeSlicedHost = options.timeSlicedHost;
    config.silentSoundDevice = !options.noSoundDevice;
    if (config.silentSoundDevice) config.soundCards = {&recorder.card};
    config.textFont = host::loadConsoleFont();

    const bool limited = options.framesMax >= 0 && options.framesMax <= kShowFrames;
    Progress progress(limited ? options.framesMax : kShowFrames, limited);
    CaptureHost headless(recorder, progress, options.framesMax);
    for (const auto& [frame, key] : options.keys) headless.pressAt(frame, key);

    const auto wallStart = std::chrono::steady_clock::now();
    pc::Machine machine(headless, config);
    int status = host::runShow(machine, kProgram);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // From here on a signal waits for the outputs to be finished.
    host::takeStopSignal();
    const Stop stopped = headless.stopped();
    const bool showEnded = stopped == Stop::None && status != host::kStatusWaitsForKey && status != host::kStatusMachineFault;
    if (showEnded) recorder.holdEndScreen(machine);
    recorder.finish(wallStart);
    progress.clear();
    if (std::fflush(stdout) != 0) recorder.noteStreamFailure("standard output", errno);

    // The music service says only "Not enough memory" for a module it will not load.
    if (status == 255 && headless.err.ends_with("MIDAS Error: Not enough memory\n"))
        streams.say("the module data\\veriviva.xm is too large (the music service loads at most 64 MB)");

    int signal = host::caughtStopSignal();
    if (recorder.failed()) {
        streams.say(recorder.failure());
        if (signal == 0 && recorder.failureErrno() == EPIPE) signal = SIGPIPE;
        return signal != 0 ? 128 + signal : kStatusBadRequest;
    }
    if (signal != 0) {
        char line[100];
        std::snprintf(line, sizeof line, "stopped by a signal at display frame %" PRId64, machine.framesScannedOut());
        streams.say(line);
        return 128 + signal;
    }
    const std::string missing = pastTheEnd(options, machine.framesScannedOut(), stopped == Stop::FramesMax);
    if (!missing.empty()) {
        streams.say(missing);
        return status != 0 ? status : kStatusFramesPastEnd;
    }
    if (!recorder.recordsVideo() && options.tracePath.empty() && options.pngDir.empty() && status == 0) {
        // After a failure the show's own line is the one the user should see last.
        char line[200];
        std::snprintf(line, sizeof line, "%" PRId64 " display frames, show time %.2f s, wall time %.2f s",
                      machine.framesScannedOut(), double(pc::toMicroseconds(machine.now())) / 1e6, wall);
        streams.say(line);
    }
    return status;
}
