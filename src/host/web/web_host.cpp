#include "web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>

#include "host/window/window_host.h"
#include "pc/machine.h"

namespace host {

namespace {

// The page's side, in web/index.html: Module.vexaline holds the canvas and the page's text.
// clang-format off
EM_JS(void, drawPicture, (const uint8_t* rgba, int width, int height, int red, int green, int blue), {
    Module.vexaline.draw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, red, green, blue);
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
// clang-format on

// A wall clock this far behind virtual time means the page stopped running (a hidden tab, a
// debugger, a busy machine): the show then goes on from where it was, not from where the clock
// says it should be.
constexpr double kStallMs = 250;
// The last scene of a show that runs to its end.
constexpr const char* kLastScene = "spline4";

constexpr double kLeadMs = std::chrono::duration<double, std::milli>(kSoundLead).count();

}  // namespace

double WebHost::wallFor(pc::Time t) const
{
    return wallStart_ + double(pc::toMicroseconds(t - virtualStart_)) / 1000.0;
}

void WebHost::startClock(pc::Time now)
{
    clockStarted_ = true;
    wallStart_ = emscripten_get_now();
    virtualStart_ = now;
}

void WebHost::scanOut(pc::Machine& machine, int64_t frame, pc::Time at)
{
    if (machine.scene() != scene_) scene_ = machine.scene();
    if (scene_ == kLastScene) reachedLastScene_ = true;
    reportFrame(double(frame), scene_.c_str());
    // Frames run through without the clock are never shown; only the one asked for is kept.
    if (run_.stopAt > 0 ? frame != run_.stopAt : frame < run_.fastForwardTo) return;
    pc::capturePicture(machine, queue_.push(at));
    latest_ = at;
}

void WebHost::present(const pc::Picture& p)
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
    drawPicture(rgba_.data(), p.width, p.height, p.border[0], p.border[1], p.border[2]);
}

void WebHost::showDue(double wall)
{
    if (!queue_.takeNewestDue([&](pc::Time at) { return wallFor(at) <= wall; }, next_)) return;
    // A picture like the one on the canvas costs nothing to show again.
    const bool same = haveShown_ && next_.rgb == shown_.rgb && next_.width == shown_.width &&
                      std::equal(next_.border, next_.border + 3, shown_.border);
    if (same) return;
    std::swap(shown_, next_);
    haveShown_ = true;
    present(shown_);
}

void WebHost::press(pc::Key key) { keys_.push_back(key); }

bool WebHost::pace(pc::Machine& machine, pc::Time now)
{
    const int64_t frame = machine.framesScannedOut();
    if (run_.stopAt > 0) {
        if (frame < run_.stopAt) return true;
        startClock(now);
        showDue(wallFor(now));
        return false;
    }
    if (frame < run_.fastForwardTo) return true;
    if (!clockStarted_) startClock(now);
    for (;;) {
        for (const pc::Key& key : keys_) {
            machine.keyboard().press(key);
            reportKey(double(frame));
        }
        keys_.clear();
        const double wall = emscripten_get_now();
        if (wall - wallFor(now) > kStallMs) {
            // Back after a stall: skip to now rather than play every frame missed at once.
            wallStart_ += wall - wallFor(now);
        }
        showDue(wall);
        if (wall >= wallFor(now) - kLeadMs) return true;
        waitForNextFrame();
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
        for (;;) {
            const double wall = emscripten_get_now();
            showDue(wall);
            if (queue_.empty() && wall >= wallFor(end)) break;
            waitForNextFrame();
        }
    }
    const bool failed = status != 0 || (run_.stopAt == 0 && !reachedLastScene_);
    reportEnd(status, failed);
}

}  // namespace host
