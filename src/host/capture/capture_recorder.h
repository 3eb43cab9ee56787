#pragma once
// The outputs of a run, fed one display frame at a time: the trace, the PNG frames and the
// video with its sound, and the progress line on the terminal while a video renders.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "capture_options.h"
#include "capture_streams.h"
#include "frame_trace.h"
#include "host/common/png_writer.h"
#include "pc/machine.h"
#include "pc/picture.h"
#include "video_writer.h"

namespace host {

// A whole show's recording ends on its end text, held this long in silence.
inline constexpr int64_t kEndTextFrames = (5 * pc::kDotClockHz + pc::kFramePeriod - 1) / pc::kFramePeriod;

std::string chapterTitle(const std::string& scene);

// What the signal thread needs when the main flow does not come to take a signal.
extern std::atomic<std::FILE*> openTrace;
extern std::atomic<int64_t> framesSoFar;
extern std::atomic<bool> videoOpen;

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

}  // namespace host
