#include "web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>

#include "host/common/show_runner.h"
#include "pc/machine.h"

namespace host {

namespace {

// The page's side, in web/index.html: Module.vexaline holds the canvas and the page's text.
// clang-format off
EM_JS(void, drawPicture, (const uint8_t* rgba, int width, int height, int red, int green, int blue, double frame), {
    Module.vexaline.draw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, red, green, blue, frame);
});
EM_JS(void, reportFrame, (double frame, const char* scene), {
    Module.vexaline.frame(frame, UTF8ToString(scene));
});
EM_JS(void, reportKey, (double frame), { Module.vexaline.key(frame); });
// The page shows the last console line of a run that failed.
EM_JS(void, reportEnd, (int status, int failed), { Module.vexaline.end(status, failed); });
// Gives the main thread back to the browser until its next frame callback. The show's call
// stack is suspended meanwhile (the build lists this function as one that may do so).
EM_JS(void, waitForNextFrame, (), {
    Asyncify.handleSleep(function(wakeUp) { Module.vexaline.nextFrame(wakeUp); });
});
// Gives the main thread back to the browser for whatever it has waiting (input, drawing, the
// audio thread's messages), and no longer. A run the page has left (for a seek) never wakes.
EM_JS(void, yieldToBrowser, (), {
    Asyncify.handleSleep(function(wakeUp) {
        var channel = new MessageChannel();
        channel.port1.onmessage = function() { if (!Module.vexaline.left) wakeUp(); };
        channel.port2.postMessage(0);
    });
});
// The sound's side, in web/sound.js (absent or without an audio thread: no sound output).
EM_JS(int, soundOpen, (), {
    return typeof vexalineSound === 'object' && vexalineSound.open() ? 1 : 0;
});
EM_JS(void, soundPlay, (const int16_t* samples, int frames, double due, double at), {
    vexalineSound.play(HEAP16.slice(samples >> 1, (samples >> 1) + 2 * frames), due, at);
});
EM_JS(double, soundHeard, (), { return vexalineSound.heard(); });
EM_JS(int, soundDrained, (), { return vexalineSound.drained() ? 1 : 0; });
EM_JS(int, soundReady, (), { return vexalineSound.ready() ? 1 : 0; });
EM_JS(void, soundWentOnWithout, (), { vexalineSound.wentOnWithout(); });
EM_JS(void, soundClose, (), { vexalineSound.close(); });
EM_JS(void, reportShown, (double at), {
    if (typeof vexalineSound === 'object') vexalineSound.shown(at);
});
// clang-format on

// A wall clock this far behind virtual time means the page stopped running (a hidden tab, a
// debugger, a busy machine): the show then goes on from where it was, not from where the clock
// says it should be.
constexpr double kStallMs = 250;
// The last scene of a show that runs to its end.
constexpr const char* kLastScene = "spline4";

// The longest the show keeps the main thread in one go when it can help it: a task of the
// page's over 50 ms holds up the browser's input and drawing noticeably.
constexpr double kSliceMs = 25;
// How long the show waits for the sound output to come up before it starts without it (and
// follows it once it is there).
constexpr double kOutputWaitMs = 3000;

constexpr double kLeadMs = std::chrono::duration<double, std::milli>(kPageSoundLead).count();

// The frames of the lead all wait for their moment.
static_assert(double(kPageSoundLead.count()) / 1000.0 * double(pc::kDotClockHz) / double(pc::kFramePeriod) + 4.0 <=
              double(kPageFramesWaiting));

// Blocks kept to map what is heard back to virtual time: far more than the lead holds.
constexpr size_t kBlocksKept = 256;

double millisecondsOf(pc::Time t) { return double(pc::toMicroseconds(t)) / 1000.0; }

}  // namespace

// --- sound ----------------------------------------------------------------------------------

WebSoundCard::WebSoundCard() : open_(soundOpen() != 0)
{
    info_.description = "Web audio output (AudioWorklet)";
    info_.cardType = 1;
    info_.cardNames = {"Browser output, 16-bit stereo at " + std::to_string(pc::kSoundRate) + " Hz"};
}

void WebSoundCard::acceptFrom(pc::Time from)
{
    accepting_ = true;
    acceptFrom_ = from;
}

void WebSoundCard::play(pc::Time at, std::span<const int16_t> samples)
{
    if (!open_ || !accepting_ || samples.size() < 2) return;
    int64_t frames = int64_t(samples.size() / 2), skip = 0;
    if (at < acceptFrom_) {
        // Music of the time skipped over: only what sounds from the show's place is played.
        while (skip < frames && pc::sampleTime(at, skip, pc::kSoundRate) < acceptFrom_) ++skip;
        if (skip == frames) return;
        at = pc::sampleTime(at, skip, pc::kSoundRate);
        frames -= skip;
    }
    blocks_.push_back({handed_, at});
    if (blocks_.size() > kBlocksKept) blocks_.pop_front();
    soundPlay(samples.data() + 2 * skip, int(frames), due_ ? due_(at) : 0.0, double(pc::toMicroseconds(at)));
    handed_ += double(frames);
}

bool WebSoundCard::heard(pc::Time& at) const
{
    if (!open_ || blocks_.empty()) return false;
    const double frame = soundHeard();
    if (frame < blocks_.front().first || frame >= handed_) return false;
    auto block = blocks_.end();
    while (block != blocks_.begin() && (block - 1)->first > frame) --block;
    --block;
    at = pc::sampleTime(block->at, int64_t(frame - block->first), pc::kSoundRate);
    return true;
}

bool WebSoundCard::ready() const { return !open_ || soundReady() != 0; }

bool WebSoundCard::drained() const { return !open_ || handed_ == 0 || soundDrained() != 0; }

// --- the page -------------------------------------------------------------------------------

WebHost::WebHost(WebRun run) : run_(run), paused_(run.paused)
{
    sound_.dueAt([this](pc::Time at) {
        if (!clockStarted_) startClock(at);
        return wallFor(at);
    });
    // A run that starts at the beginning plays all the music; one that skips ahead, the music
    // from where it starts; one that shows a single picture, none.
    if (run_.stopAt == 0 && run_.fastForwardTo == 0) sound_.acceptFrom(0);
}

double WebHost::wallFor(pc::Time t) const
{
    return wallStart_ + double(pc::toMicroseconds(t - virtualStart_)) / 1000.0;
}

void WebHost::startClock(pc::Time now)
{
    clockStarted_ = true;
    wallStart_ = emscripten_get_now();
    virtualStart_ = lastSeen_ = now;
    if (run_.stopAt == 0 && run_.fastForwardTo > 0) sound_.acceptFrom(now);
}

pc::Time WebHost::presentAt(double wall)
{
    pc::Time at = 0;
    if (sound_.heard(at)) {
        // The device's clock leads: the wall clock goes on from where the sound is.
        wallStart_ = wall;
        virtualStart_ = at;
        return at;
    }
    return virtualStart_ + pc::Time((wall - wallStart_) / 1000.0 * double(pc::kDotClockHz));
}

pc::Time WebHost::seenAt(double wall)
{
    if (paused_) {
        if (!holding_) {
            // From the picture on the canvas, so that a step shows the very next display frame.
            holding_ = true;
            heldAt_ = haveShown_ ? shownAt_ : lastSeen_;
        }
        heldAt_ += pc::Time(steps_) * pc::kFramePeriod;
        steps_ = 0;
        return lastSeen_ = heldAt_;
    }
    if (holding_) {
        holding_ = false;
        wallStart_ = wall;
        virtualStart_ = heldAt_;
    }
    return lastSeen_ = presentAt(wall);
}

void WebHost::scanOut(pc::Machine& machine, int64_t frame, pc::Time at)
{
    if (machine.scene() != scene_) scene_ = machine.scene();
    if (scene_ == kLastScene) reachedLastScene_ = true;
    reportFrame(double(frame), scene_.c_str());
    // Frames run through without the clock are never shown; only the one asked for is kept.
    if (run_.stopAt > 0 ? frame != run_.stopAt : frame < run_.fastForwardTo) return;
    pc::capturePicture(machine, queue_.push(at, frame));
    latest_ = at;
}

void WebHost::present(const pc::Picture& p, int64_t frame)
{
    rgba_.resize(size_t(p.width) * size_t(p.height) * 4);
    const uint8_t* in = p.rgb.data();
    uint8_t* out = rgba_.data();
    for (size_t i = 0, n = size_t(p.width) * size_t(p.height); i < n; ++i, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
    }
    drawPicture(rgba_.data(), p.width, p.height, p.border[0], p.border[1], p.border[2], double(frame));
}

void WebHost::showDue(pc::Time now)
{
    // Half a refresh early on the whole: a picture drawn now is seen at the next refresh.
    const pc::Time due = now + pc::kDotClockHz / 120;
    pc::Time shownAt = 0;
    int64_t frame = 0;
    if (!queue_.takeNewestDue(
            [&](pc::Time at) {
                if (at > due) return false;
                shownAt = at;
                return true;
            },
            next_, &frame))
        return;
    shownAt_ = shownAt;
    // A picture like the one on the canvas costs nothing to show again.
    const bool same = haveShown_ && next_.rgb == shown_.rgb && next_.width == shown_.width &&
                      std::equal(next_.border, next_.border + 3, shown_.border);
    if (same) return;
    std::swap(shown_, next_);
    haveShown_ = true;
    present(shown_, frame);
    reportShown(double(pc::toMicroseconds(shownAt)));
}

void WebHost::breathe()
{
    if (emscripten_get_now() - ranSince_ < kSliceMs) return;
    yieldToBrowser();
    ranSince_ = emscripten_get_now();
}

void WebHost::working(pc::Machine&) { breathe(); }

bool WebHost::willBeSeen(pc::Machine&, int64_t frame)
{
    const int64_t point = run_.stopAt > 0 ? run_.stopAt : run_.fastForwardTo;
    return point == 0 || drawnOnTheWay(frame, point);
}

void WebHost::press(pc::Key key) { keys_.push_back(key); }

bool WebHost::pace(pc::Machine& machine, pc::Time now)
{
    const int64_t frame = machine.framesScannedOut();
    if (run_.stopAt > 0) {
        if (frame < run_.stopAt) {
            breathe();
            return true;
        }
        startClock(now);
        showDue(now);
        return false;
    }
    if (frame < run_.fastForwardTo) {
        breathe();
        return true;
    }
    if (!clockStarted_) {
        // The music starts when the output can play it, not a moment before.
        const double since = emscripten_get_now();
        while (!sound_.ready() && emscripten_get_now() - since < kOutputWaitMs) {
            waitForNextFrame();
            ranSince_ = emscripten_get_now();
        }
        if (!sound_.ready()) soundWentOnWithout();
        startClock(now);
    }
    for (;;) {
        for (const pc::Key& key : keys_) {
            machine.keyboard().press(key);
            reportKey(double(frame));
        }
        keys_.clear();
        const double wall = emscripten_get_now();
        pc::Time seen = seenAt(wall);
        if (!paused_ && millisecondsOf(seen - now) > kStallMs) {
            // Back after a stall with no sound to follow: go on from here rather than play
            // every frame missed at once.
            wallStart_ = wall;
            virtualStart_ = lastSeen_ = seen = now;
        }
        if (!drawnThisRefresh_) showDue(seen);
        drawnThisRefresh_ = true;
        if (millisecondsOf(now - seen) < kLeadMs) {
            breathe();
            return true;
        }
        waitForNextFrame();
        drawnThisRefresh_ = false;
        ranSince_ = emscripten_get_now();
    }
}

void WebHost::console(pc::Stream stream, std::string_view text)
{
    std::FILE* f = stream == pc::Stream::Out ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
}

void WebHost::finish(pc::Machine& machine, int status)
{
    // What the show left on the display (the end text, after a normal end) stays there.
    const pc::Time end = std::max(latest_, machine.now());
    pc::capturePicture(machine, queue_.push(end));
    if (!clockStarted_) startClock(machine.now());
    // A run stopped at a chosen frame leaves that frame on the canvas.
    if (run_.stopAt == 0) {
        double shownAll = 0;  // when the last picture was due
        for (;;) {
            const double wall = emscripten_get_now();
            const pc::Time seen = seenAt(wall);
            showDue(seen);
            if (queue_.empty() && seen >= end && shownAll == 0) shownAll = wall;
            // The music is heard to its last sample before the output closes (an output that
            // stopped taking it is not waited for long).
            if (shownAll > 0 && (sound_.drained() || wall - shownAll > kOutputWaitMs)) break;
            waitForNextFrame();
            ranSince_ = emscripten_get_now();
        }
    }
    if (sound_.isOpen()) soundClose();
    const bool failed = status != 0 || (run_.stopAt == 0 && !reachedLastScene_);
    reportEnd(status, failed);
}

}  // namespace host
