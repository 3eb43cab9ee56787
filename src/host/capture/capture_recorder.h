#pragma once
// The outputs of a run, fed one display frame at a time: the trace, the PNG frames and the
// video with its sound, and the progress line on the terminal while a video renders.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "capture_options.h"
#include "frame_trace.h"
#include "host/common/show_length.h"
#include "host/platform/platform.h"
#include "pc/machine.h"
#include "pc/picture.h"
#include "pc/sound_card.h"
#include "video_writer.h"

namespace host {

// A whole show's recording ends on its end text, held this long in silence.
inline constexpr int64_t kEndTextFrames = (5 * pc::kDotClockHz + pc::kFramePeriod - 1) / pc::kFramePeriod;

// What a viewer of the video sees as chapter names; the trace keeps the show's own.
std::string chapterTitle(const std::string& scene);

// What the signal thread needs when the main flow does not come to take a signal.
extern std::atomic<std::FILE*> openTrace;
extern std::atomic<int64_t> framesSoFar;
extern std::atomic<bool> videoOpen;

// The capture's sound card: the mixed music goes into the video, if one is recorded.
class OfflineCard : public pc::SoundCard {
public:
    OfflineCard();
    const pc::SoundCardInfo& info() const override { return info_; }
    void play(pc::Time at, std::span<const int16_t> samples) override;
    bool discardsSamples() const override { return video == nullptr; }
    VideoWriter* video = nullptr;
    // The recording starts at display frame `frame`, scanned out at `at`, rather than at the
    // first (--from): the video's sound starts with the sample that sounds then.
    void startAt(pc::Time at) { origin_ = roundedDiv((at - pc::kFramePeriod) * pc::kSoundRate, pc::kDotClockHz); }
    std::string error;

private:
    static int64_t roundedDiv(int64_t n, int64_t d) { return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); }
    pc::SoundCardInfo info_;
    int64_t origin_ = 0;  // the show's sound frame that is the video's first
};

// One line on the terminal, rewritten in place, while a video renders.
class Progress {
public:
    // The run ends after `framesMax` frames (--frames-max; none when negative) or with the show,
    // whose length is an estimate until the intro is over.
    Progress(ShowLength length, int64_t framesMax) : length_(std::move(length)), framesMax_(framesMax) {}
    void update(int64_t frames);
    void sceneBegins(std::string_view scene, int64_t frame) { length_.sceneBegins(scene, frame); }
    // Takes the line off the terminal, to be drawn again at the next update.
    void clear();

private:
    using Clock = std::chrono::steady_clock;
    ShowLength length_;
    int64_t framesMax_;
    Clock::time_point start_ = Clock::now(), last_ = start_;
    bool enabled_ = platform::isTerminal(2);
    bool shownLine_ = false;
};

// The outputs of a run: the trace, the PNG frames and the video, fed one display frame at a
// time. The first output that fails stops the run; its reason is kept for the last line.
class Recorder {
public:
    explicit Recorder(const CaptureOptions& options) : options_(options) {}
    ~Recorder() { openTrace = nullptr; }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Opens every output asked for; false with one line of reason.
    bool open(std::string& why);

    // The trace or the video goes where the show's text would: that text goes to standard
    // error instead.
    bool outputOnStdout() const { return outputOnStdout_; }
    bool recordsVideo() const { return video_ != nullptr; }

    void frame(pc::Machine& machine, int64_t frame, pc::Time at, Progress& progress);

    // The show ended by itself: a recording holds its last screen, the end text, in silence.
    void holdEndScreen(const pc::Machine& machine);

    // Finishes every output; the summary line of a video comes last.
    void finish(const std::chrono::steady_clock::time_point& wallStart);

    // Standard output or error could not be written.
    void noteStreamFailure(const char* stream, int number);

    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    int failureErrno() const { return failureErrno_; }

    OfflineCard card;

private:
    void noteFailure(const std::string& why);
    void noteTraceFailure(const std::string& why);
    void noteVideoFailure(const std::string& why);

    const CaptureOptions& options_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> traceFile_{nullptr, std::fclose};
    std::unique_ptr<FrameTrace> trace_;
    bool outputOnStdout_ = false;
    std::unique_ptr<VideoWriter> video_;
    pc::Picture untraced_;
    std::string scene_;
    bool heldEnd_ = false;
    std::string failure_;
    int failureErrno_ = 0;
};

}  // namespace host
