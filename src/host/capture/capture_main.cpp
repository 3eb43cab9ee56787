// vexaline-capture: the show on the headless machine, as fast as the processor allows, with
// a frame trace, chosen frames as PNG pictures and a video file with sound.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "capture_options.h"
#include "capture_recorder.h"
#include "capture_streams.h"
#include "host/common/drive_root.h"
#include "host/common/headless_host.h"
#include "host/common/machine_setup.h"
#include "host/common/program.h"
#include "host/common/show_runner.h"
#include "host/common/version.h"
#include "host/platform/platform.h"
#include "music/midas.h"
#include "pc/machine.h"
#include "video_writer.h"

namespace {

using host::framesSoFar, host::kProgram, host::namesAPngFrame, host::nameSameFile, host::openTrace, host::Progress,
    host::Recorder, host::streams, host::videoOpen;

// Exit statuses of the capture's own, beside the show's and runShow's.
constexpr int kStatusBadRequest = 2;     // a bad command line or an output that cannot be written
constexpr int kStatusFramesPastEnd = 4;  // asked-for frames or keys the run never reached

int statusForWriteFailure(int number) { return number == EPIPE ? 128 + platform::kBrokenPipeEvent : kStatusBadRequest; }

int fail(const std::string& message)
{
    streams.say(message);
    return kStatusBadRequest;
}

// The main flow is blocked (in a read, or opening a FIFO that nobody reads) or a second
// request to stop came: end now. The trace keeps its whole lines; a video cannot be finished
// from here.
void onStalled(int event)
{
    if (std::FILE* trace = openTrace.load()) platform::flushUnlessHeld(trace);
    char line[200];
    // A progress line may stand on the terminal without its line end.
    const int n = std::snprintf(line, sizeof line, "%s%s: stopped by a signal at display frame %" PRId64 "%s\n",
                                platform::isTerminal(2) ? "\n" : "", kProgram, framesSoFar.load(),
                                videoOpen.load() ? "; the video is not finished" : "");
    if (n > 0) platform::writeStandardErrorNow(std::string_view(line, size_t(std::min(n, int(sizeof line) - 1))));
    std::_Exit(128 + event);
}

// Why the capture ended the show before the show ended itself.
enum class Stop { None, FramesMax, Signal, Output };

// The headless host that can end the show early (after a chosen frame, at a signal, when an
// output cannot be written) and keeps the show's text off the progress line.
class CaptureHost : public host::HeadlessHost {
public:
    CaptureHost(Recorder& recorder, Progress& progress, int64_t framesMax)
        : recorder_(recorder), progress_(progress), framesMax_(framesMax)
    {
        forwardConsole = false;
        onFrame = [this](pc::Machine& machine, int64_t frame, pc::Time at) {
            recorder_.frame(machine, frame, at, progress_);
        };
    }
    bool pace(pc::Machine& machine, pc::Time) override
    {
        if (stop_ == Stop::None) {
            if (platform::caughtStopEvent() != 0)
                stop_ = Stop::Signal;
            else if (recorder_.failed())
                stop_ = Stop::Output;
            else if (framesMax_ >= 0 && machine.framesScannedOut() >= framesMax_)
                stop_ = Stop::FramesMax;
        }
        if (stop_ != Stop::None) platform::takeStopEvent();
        return stop_ == Stop::None;
    }
    void arrived(pc::Machine&, int64_t, pc::Time at) override { recorder_.card.startAt(at); }
    // On the way to --from: nothing is recorded, but the run ends as it would.
    bool passing(pc::Machine& machine, int64_t frame) override
    {
        framesSoFar = frame;
        return pace(machine, machine.now());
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
        if (keyCount++) keys += ',';
        keys += std::to_string(frame);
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

int capture(int argc, char** argv)
{
    host::ensureStandardStreams();
    const bool signalsTaken = platform::startStopEvents(std::chrono::seconds(2), onStalled);
    const int signalsErrno = errno;
    streams.start();

    std::string why;
    const std::optional<host::CaptureOptions> parsed = host::parseCaptureOptions(argc, argv, why);
    if (!parsed) return fail(why);
    const host::CaptureOptions& options = *parsed;
    if (options.help || options.version) {
        // A build without FFmpeg still takes --video, to refuse it in one line: its help says so.
        const std::string noVideo =
            host::buildRecordsVideo() ? ""
                                      : std::string("\nNote: ") + host::kNoVideoInThisBuild + "; --video is refused.\n";
        const std::string text = options.help
                                     ? std::string(host::kCaptureUsage) + noVideo + "\n" + host::dataFolderHelp()
                                     : std::string(kProgram) + " " + host::kVersion + "\n";
        if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
            const int number = errno;
            fail(std::string("cannot write standard output: ") + std::strerror(number));
            return statusForWriteFailure(number);
        }
        return 0;
    }
    // Before any output is made: a run that cannot give what was asked for makes none of it.
    if (!options.videoPath.empty() && !host::buildRecordsVideo()) return fail(host::kNoVideoInThisBuild);
    if (!options.tracePath.empty() && !options.videoPath.empty() && nameSameFile(options.tracePath, options.videoPath))
        return fail("--trace and --video name the same file: " + options.videoPath);
    for (const auto& [option, name] : {std::pair{"--trace", options.tracePath}, {"--video", options.videoPath}})
        if (namesAPngFrame(name, options)) return fail(std::string(option) + " and --png name the same file: " + name);

    // Without its thread a signal would end the run with the outputs unfinished; a run without
    // outputs has nothing to finish.
    if (!signalsTaken && (!options.tracePath.empty() || !options.videoPath.empty() || !options.pngDir.empty()))
        return fail(std::string("cannot start a thread to take signals: ") + std::strerror(signalsErrno));
    auto config = host::findMachineConfig(why);
    if (!config) return fail(why);
    if (const std::string over = host::outputOverData(options, config->driveRoot); !over.empty()) return fail(over);

    Recorder recorder(options);
    if (!recorder.open(why)) return fail(why);

    config->unthrottled = options.unthrottled;
    config->timeSlicedHost = options.timeSlicedHost;
    config->silentSoundDevice = !options.noSoundDevice;
    if (config->silentSoundDevice) config->soundCards = {&recorder.card};

    Progress progress(host::ShowLength(config->driveRoot), options.framesMax);
    CaptureHost headless(recorder, progress, options.framesMax);
    for (const auto& [frame, key] : options.keys) headless.pressAt(frame, key);

    const auto wallStart = std::chrono::steady_clock::now();
    host::ShowRunner runner(headless, *config, kProgram);
    int status = runner.run(options.from);
    pc::Machine& machine = runner.machine();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // From here on a signal waits for the outputs to be finished.
    platform::takeStopEvent();
    const Stop stopped = headless.stopped();
    const bool showEnded = runner.arrived() && stopped == Stop::None && status != host::kStatusWaitsForKey &&
                           status != host::kStatusMachineFault && status != host::kStatusOutOfMemory;
    if (showEnded) recorder.holdEndScreen(machine);
    recorder.finish(wallStart);
    progress.clear();
    if (std::fflush(stdout) != 0) recorder.noteStreamFailure("standard output", errno);

    // The show says only "Not enough memory" for a module too large to load.
    const music::Failure& musicFailure = music::exitFailure();
    switch (musicFailure.cause) {
    case music::Cause::ModuleTooLarge:
        streams.say("the module " + musicFailure.module + " is too large (the music service loads at most " +
                    std::to_string(musicFailure.largestModuleBytes >> 20) + " MB)");
        break;
    case music::Cause::None: break;
    }
    if (const std::string line = host::missingDataLine(*config); !line.empty()) streams.say(line);

    int signal = platform::caughtStopEvent();
    if (recorder.failed()) {
        streams.say(recorder.failure());
        if (signal == 0 && recorder.failureErrno() == EPIPE) signal = platform::kBrokenPipeEvent;
        if (signal == 0 && recorder.failureErrno() == ENOMEM) return host::kStatusOutOfMemory;
        return signal != 0 ? 128 + signal : kStatusBadRequest;
    }
    if (signal != 0) {
        char line[100];
        std::snprintf(line, sizeof line, "stopped by a signal at display frame %" PRId64, machine.framesScannedOut());
        streams.say(line);
        return 128 + signal;
    }
    if (!runner.arrived() && status == 0) {
        streams.say("--from " + options.fromText + " is past the end of the " +
                    (stopped == Stop::FramesMax
                         ? "run (--frames-max " + std::to_string(options.framesMax) + ")"
                         : "show (" + std::to_string(machine.framesScannedOut()) + " display frames)"));
        return kStatusBadRequest;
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

}  // namespace

int main(int argc, char** argv)
{
    // A file-size limit is a full disk: the write that meets it fails (EFBIG) and is reported,
    // where the signal would end the run silently with its outputs unfinished.
    platform::failWritesAtFileSizeLimit();
    try {
        return capture(argc, argv);
    } catch (const std::bad_alloc&) {
        // Outside the show: setting up the machine or an output.
        streams.say(host::kOutOfMemory);
        return host::kStatusOutOfMemory;
    }
}
