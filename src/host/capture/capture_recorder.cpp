/*
 * Turns each display frame of a run into the outputs that were asked for, and remembers the first
 * failure. Recorder::open sets up the outputs and hands the video writer to the sound card; frame
 * then runs once per display frame, holdEndScreen may add the closing seconds, and finish flushes
 * what is left. Sound takes another path: the card's play writes straight into the video, and an
 * error there waits in the card until the next frame picks it up. Once a failure is noted, later
 * frames are ignored, but finish still closes the trace and the video.
 */
#include "capture_recorder.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "capture_streams.h"
#include "host/common/png_writer.h"
#include "show/scenes.h"

namespace host {

// These three are atomic because the signal thread reads them while the main flow is still
// running. A null openTrace means there is no trace to flush; it is set once the trace's threads
// have started and cleared by the Recorder's destructor.
std::atomic<std::FILE*> openTrace{nullptr};
std::atomic<int64_t> framesSoFar{0};
// True from a successful open of the video until its writer has finished, so a stop in between can
// be told from one after the file is complete.
std::atomic<bool> videoOpen{false};

// A scene the show's table does not know keeps its own name as the title, so a chapter is never
// left out for lack of an entry.
std::string chapterTitle(const std::string& scene)
{
    const show::Scene* known = show::findScene(scene);
    return known ? std::string(known->title) : scene;
}

OfflineCard::OfflineCard()
{
    info_.description = "Offline recorder (no audio output)";
    info_.cardType = 1;
    info_.cardNames = {"Offline 16-bit stereo mixer"};
}

void OfflineCard::play(pc::Time at, std::span<const int16_t> samples)
{
    // The first sound error sticks: later blocks are dropped, and the reason stays in `error`
    // until Recorder::frame reports it.
    if (!video || !error.empty()) return;
    // Samples are interleaved left and right, so a sound frame is two of them; positions below
    // count sound frames, and the factor 2 returns only in subspan.
    const size_t count = samples.size() / 2;
    // The video begins with its first display frame; sound mixed before it is left out.
    const int64_t first = roundedDiv((at - pc::kFramePeriod) * pc::kSoundRate, pc::kDotClockHz) - origin_;
    // A block may straddle the start of the recording. With first = -100 and 256 sound frames,
    // skip is 100 and the remaining 156 go in at position 0; a block wholly before the start gives
    // skip == count and adds nothing.
    const size_t skip = first < 0 ? size_t(std::min<int64_t>(-first, int64_t(count))) : 0;
    if (skip < count) video->addSound(first + int64_t(skip), samples.subspan(2 * skip, 2 * (count - skip)), error);
}

void Progress::update(int64_t frames)
{
    const Clock::time_point now = Clock::now();
    // At most four redraws a second, and none when standard error is not a terminal. As last_
    // starts equal to start_, the first line also waits a quarter of a second, by which time there
    // is a speed to measure.
    if (!enabled_ || now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double wall = std::chrono::duration<double>(now - start_).count();
    const double shown = double(frames) * double(pc::kFramePeriod) / double(pc::kDotClockHz);
    const double speed = wall > 0 ? shown / wall : 0;
    const int64_t show = length_.frames();
    // A frame limit within the show's length is a certain end, so the line drops "about". With a
    // show of 20000 frames, a limit of 500 gives "of 500" and no limit gives "of about 20000".
    const bool exact = framesMax_ >= 0 && framesMax_ <= show;
    // At least 1, because the percentage divides by it.
    const int64_t expected = std::max<int64_t>(1, exact ? framesMax_ : show);
    char line[160];
    if (frames < expected) {
        // The show time still to come divided by the speed so far. At frame 700 of 2800 and 2.0x,
        // 2100 frames are 29.96 s of show, so 14.98 s are left, printed as 0:14. Zero speed would
        // divide by zero and gives 0 instead.
        double left =
            speed > 0 ? double(expected - frames) * double(pc::kFramePeriod) / double(pc::kDotClockHz) / speed : 0;
        left = std::clamp(left, 0.0, 99.0 * 3600);  // a stalled start promises nothing sensible
        const int seconds = int(left);
        std::snprintf(line, sizeof line,
                      "frame %" PRId64 " of %s%" PRId64 " (%d%%), %.1fx real time, about %d:%02d left", frames,
                      exact ? "" : "about ", expected, int(frames * 100 / expected), speed, seconds / 60, seconds % 60);
    } else {
        std::snprintf(line, sizeof line, "frame %" PRId64 ", %.1fx real time, nearly done", frames, speed);
    }
    // The return goes back to the line's start, and padding to 80 columns covers the tail of a
    // longer line drawn before.
    std::fprintf(stderr, "\r%s: %-80s", kProgram, line);
    std::fflush(stderr);
    shownLine_ = true;
}

void Progress::clear()
{
    if (!shownLine_) return;
    // The program's name and colon take 18 columns and the padded text 80, so 100 blanks cover
    // both.
    std::fprintf(stderr, "\r%*s\r", 100, "");
    std::fflush(stderr);
    shownLine_ = false;
}

// Stops at the first output that cannot be opened and leaves those before it open, to be released
// with the Recorder.
bool Recorder::open(std::string& why)
{
    if (!options_.tracePath.empty()) {
        // In binary: a line ends in LF on every system, so the trace is the same file everywhere.
        traceFile_.reset(platform::openForWriting(options_.tracePath));
        if (!traceFile_) {
            why = "cannot write " + options_.tracePath + ": " + std::strerror(errno);
            return false;
        }
        try {
            trace_ = std::make_unique<FrameTrace>(traceFile_.get());
        } catch (const std::system_error& e) {
            why = "cannot start the trace's threads: " + e.code().message();
            return false;
        }
        // Published only now, so the signal thread never sees a file whose trace failed to start.
        openTrace = traceFile_.get();
        outputOnStdout_ = reachesStdout(platform::fileId(fileno(traceFile_.get())));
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
        video_ = makeVideoWriter();
        if (!video_->open(options_.videoPath, options_.videoWidth, options_.videoHeight, why)) return false;
        videoOpen = true;
        outputOnStdout_ = outputOnStdout_ || reachesStdout(platform::fileId(options_.videoPath));
    }
    // The card borrows the writer, which the Recorder owns. Without a video this stays null, and
    // the card then tells the mixer that it discards samples.
    card.video = video_.get();
    return true;
}

// Builds at most one picture per display frame and shares it between the outputs. The order
// matters: video and PNG read the picture before the trace takes it over.
void Recorder::frame(pc::Machine& machine, int64_t frame, pc::Time at, Progress& progress)
{
    framesSoFar = frame;
    const bool wantPng = options_.frames && options_.frames->contains(frame);
    if ((!trace_ && !wantPng && !video_) || failed()) return;
    std::string why;
    // A frame only the trace wants is copied as it stands; the trace's thread makes its picture.
    if (trace_ && !wantPng && !video_ && pc::takeGraphicsFrame(machine, trace_->nextGraphics())) {
        if (!trace_->add(frame, pc::toMicroseconds(at), machine.scene(), why, true)) noteTraceFailure(why);
        return;
    }
    // With a trace, the picture is drawn straight into the trace's own next slot, which saves a
    // copy when it is added. This is also the way on when takeGraphicsFrame declines the frame.
    pc::Picture& picture = trace_ ? trace_->nextPicture() : untraced_;
    pc::capturePicture(machine, picture);
    if (video_) {
        // Chapters follow changes of scene. scene_ starts empty, so frames before the first named
        // scene open no chapter, and a return to an empty name closes the current one.
        if (machine.scene() != scene_) {
            scene_ = machine.scene();
            if (scene_.empty())
                video_->endChapter();
            else
                video_->beginChapter(chapterTitle(scene_));
            progress.sceneBegins(scene_, frame);
        }
        // A sound error raised since the last frame surfaces here even if the picture went in, and
        // it wins over the picture's own reason.
        if (!video_->addPicture(picture, why) || !card.error.empty())
            noteVideoFailure(card.error.empty() ? why : card.error);
        progress.update(frame);
    }
    if (wantPng && !failed()) {
        const std::string path = (std::filesystem::path(options_.pngDir) / pngName(frame)).string();
        if (!writePng(path, picture.rgb, picture.width, picture.height, why))
            noteFailure("cannot write " + path + ": " + why);
    }
    // The picture is the trace's from here on: the batch may swap it away.
    if (trace_ && !trace_->add(frame, pc::toMicroseconds(at), machine.scene(), why)) noteTraceFailure(why);
}

// Meant for after the last frame and before finish. One capture of the screen is repeated
// kEndTextFrames times, which is 351 frames, five seconds rounded up.
void Recorder::holdEndScreen(const pc::Machine& machine)
{
    if (!video_ || failed()) return;
    pc::Picture screen;
    pc::capturePicture(machine, screen);
    // Ending the sound first is what makes the held frames silent.
    video_->endSound();
    video_->beginChapter("End");
    std::string why;
    for (int64_t i = 0; i < kEndTextFrames && !failed(); ++i)
        if (!video_->addPicture(screen, why)) noteVideoFailure(why);
    // Set only when the whole hold was written, because finish subtracts the full kEndTextFrames
    // on the strength of it.
    heldEnd_ = !failed();
}

void Recorder::finish(const std::chrono::steady_clock::time_point& wallStart)
{
    std::string why;
    // Frames may still be waiting in the trace's threads, so a write error can first show up here.
    if (trace_ && !trace_->finish(why)) noteTraceFailure(why);
    if (video_) {
        // A video whose run failed elsewhere is still made playable, as far as it got.
        if (!video_->finish(why)) noteVideoFailure(why);
        videoOpen = false;
        // The summary claims success, so any failure, even one of another output, suppresses it.
        if (!failed()) {
            const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
            // The count leaves out the hold but the seconds include it: 1051 pictures with a hold
            // read as 700 display frames and 15.00 s.
            const int64_t shownFrames = video_->pictures() - (heldEnd_ ? kEndTextFrames : 0);
            const double shown = double(video_->pictures()) * double(pc::kFramePeriod) / double(pc::kDotClockHz);
            // The name goes in whole, however long: only the numbers have a bound.
            char counts[200];
            std::snprintf(counts, sizeof counts, ": %" PRId64 " display frames%s, %.2f s, in %.2f s (%.1fx real time)",
                          shownFrames, heldEnd_ ? " and 5 s of the end text" : "", shown, total,
                          total > 0 ? shown / total : 0.0);
            streams.say("wrote " + options_.videoPath + counts);
        }
    }
    // The file itself is closed at exit: the signal thread may still flush it until then.
}

void Recorder::noteStreamFailure(const char* stream, int number)
{
    // The number must be stored before noteFailure, which makes failed() true; that way the errno
    // and the text belong to the same first failure. The video and trace variants keep this order
    // too.
    if (!failed()) failureErrno_ = number;
    noteFailure(std::string("cannot write ") + stream + ": " + std::strerror(number));
}

void Recorder::noteFailure(const std::string& why)
{
    // The text doubles as the failed flag, so `why` must not be empty or the run would carry on.
    if (failure_.empty()) failure_ = why;
}

void Recorder::noteVideoFailure(const std::string& why)
{
    if (!failed()) failureErrno_ = video_->failedErrno();
    noteFailure(why);
}

void Recorder::noteTraceFailure(const std::string& why)
{
    if (!failed()) failureErrno_ = trace_ ? trace_->failedErrno() : 0;
    noteFailure("cannot write " + options_.tracePath + ": " + why);
}

}  // namespace host
