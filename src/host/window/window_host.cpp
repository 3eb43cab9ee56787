#include "window_host.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "host/sdl/sdl_keys.h"
#include "pc/machine.h"

namespace host {

// The frames of the lead, at the fastest the clock runs, all wait for their moment.
static_assert(double(kSoundLead.count()) / 1000.0 * (1.0 + kMaxSpeedChange) * double(pc::kDotClockHz) /
                      double(pc::kFramePeriod) +
                  4.0 <=
              double(kFramesWaiting));

void WindowHost::followDevice(Clock::time_point wall)
{
    const SoundDevice device = card_ ? card_->look() : SoundDevice{};
    const SoundClock::Followed followed = clock_.follow(wall, device);
    if (followed == SoundClock::Followed::CaughtAgain) {
        const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(longestHold_);
        if (held >= kSoundLead / 2)
            std::fprintf(stderr, "vexaline: the sound ran out: the program was held up for %lld ms",
                         static_cast<long long>(held.count()));
        else
            std::fprintf(stderr,
                         "vexaline: the sound ran out, though the program was not held up: the sound "
                         "output's clock runs further from the system's than the show can follow");
        std::fprintf(stderr, "; it starts again %lld ms ahead, and the picture skips to it\n",
                     static_cast<long long>(kSoundLead.count()));
    }
    if (followed == SoundClock::Followed::Caught || followed == SoundClock::Followed::CaughtAgain) longestHold_ = {};
}

void WindowHost::scanOut(pc::Machine& machine, int64_t frame, pc::Time at)
{
    pc::capturePicture(machine, queue_.push(at, frame));
}

void WindowHost::handleEvent(const SDL_Event& e, pc::Machine* machine)
{
    switch (e.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
        needRedraw_ = true;
        break;
    case SDL_KEYDOWN: {
        const SDL_Keysym& k = e.key.keysym;
        if ((k.sym == SDLK_RETURN && (k.mod & KMOD_ALT)) || k.sym == SDLK_F11) {
            if (!e.key.repeat) {
                screen_.toggleFullscreen();
                needRedraw_ = true;
            }
            break;
        }
        if (k.sym == SDLK_F12) {
            if (!e.key.repeat && haveShown_) screenshots_.save(shown_, shownFrame_);
            break;
        }
        pc::Key key;
        if (!translateKey(k, key)) break;  // a modifier alone is no key press
        if (machine)
            machine->keyboard().press(key);
        else if (!e.key.repeat)
            keyPressed_ = true;
        break;
    }
    default: break;
    }
}

namespace {
bool samePicture(const pc::Picture& a, const pc::Picture& b)
{
    return a.rgb == b.rgb && a.width == b.width && std::equal(a.border, a.border + 3, b.border);
}
}  // namespace

void WindowHost::takeDueFrames(Clock::time_point wall)
{
    int64_t frame = 0;
    if (!queue_.takeNewestDue([&](pc::Time at) { return clock_.wallFor(at) <= wall; }, pending_, &frame)) return;
    // A picture like the one on screen costs nothing to show again: the screen shows this frame
    // already.
    havePending_ = !haveShown_ || !samePicture(pending_, shown_);
    if (havePending_)
        pendingFrame_ = frame;
    else
        shownFrame_ = frame;
}

void WindowHost::showPending()
{
    if (!havePending_) return;
    std::swap(shown_, pending_);
    shownFrame_ = pendingFrame_;
    haveShown_ = true;
    havePending_ = false;
}

void WindowHost::presentIfDue(Clock::time_point wall)
{
    // Never more often than the display refreshes: a picture it never shows costs all the same.
    if (!(havePending_ || (haveShown_ && needRedraw_)) || wall < nextPresent_) return;
    showPending();
    screen_.present(shown_, needRedraw_);
    needRedraw_ = false;
    nextPresent_ = (screen_.vsync() ? Clock::now() : wall) + screen_.presentSpacing();
}

bool WindowHost::pace(pc::Machine& machine, pc::Time now)
{
    if (!clock_.started()) clock_.start(Clock::now(), now);
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handleEvent(e, &machine);
        if (quit_) return false;
        const Clock::time_point wall = Clock::now();
        // The longest the show went without coming here lately: while it is away, nothing is
        // queued, and a hold longer than the lead runs the sound dry.
        if (lastVisit_ != Clock::time_point{}) {
            const Clock::duration hold = wall - lastVisit_;
            if (hold > longestHold_ || wall - longestHoldAt_ > std::chrono::seconds(1)) {
                longestHold_ = hold;
                longestHoldAt_ = wall;
            }
        }
        lastVisit_ = wall;
        followDevice(wall);
        takeDueFrames(wall);
        presentIfDue(wall);
        // Virtual time may run the lead ahead of what is presented: that much sound is queued.
        const Clock::time_point until = clock_.wallFor(now) - kSoundLead;
        const bool dry = clock_.following() && card_->look().dry;
        if (wall >= until || dry) return true;
        Clock::time_point wake = std::min(until, wall + std::chrono::milliseconds(10));
        if (!queue_.empty()) wake = std::min(wake, clock_.wallFor(queue_.nextAt()));
        if (havePending_ || needRedraw_) wake = std::min(wake, std::max(nextPresent_, wall));
        std::this_thread::sleep_until(wake);
        // Sleeping is not being held up.
        lastVisit_ = std::max(wake, wall);
    }
}

void WindowHost::holdLastScreen(const pc::Machine& machine)
{
    if (quit_ || !screen_.isOpen()) return;
    // The last pictures and sound, each at its moment: the program's end is presented when
    // the clock reaches it.
    const Clock::time_point end = clock_.started() ? clock_.wallFor(machine.now()) : Clock::now();
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handleEvent(e, nullptr);
        if (quit_) return;
        const Clock::time_point wall = Clock::now();
        takeDueFrames(wall);
        presentIfDue(wall);
        if (wall >= end && queue_.empty()) break;
        Clock::time_point wake = std::min(end, wall + std::chrono::milliseconds(10));
        if (!queue_.empty()) wake = std::min(wake, clock_.wallFor(queue_.nextAt()));
        std::this_thread::sleep_until(std::max(wake, wall));
    }
    // The screen as the program left it at its end, as the PC showed it back at the prompt.
    // Most often it is the last display frame, on screen or about to be.
    pc::Picture last;
    pc::capturePicture(machine, last);
    if (!(havePending_ && samePicture(last, pending_))) {
        havePending_ = !haveShown_ || !samePicture(last, shown_);
        if (havePending_) {
            std::swap(pending_, last);
            pendingFrame_ = 0;
        }
    }
    keyPressed_ = false;
    while (!quit_ && !keyPressed_) {
        if (havePending_ || (haveShown_ && needRedraw_)) {
            showPending();
            screen_.present(shown_, needRedraw_);
            needRedraw_ = false;
        }
        // Nothing moves now: sleep until something happens (a timeout, so that a signal's quit
        // is seen even where it does not wake the wait).
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 250)) {
            handleEvent(e, nullptr);
            while (SDL_PollEvent(&e)) handleEvent(e, nullptr);
        }
    }
}

void WindowHost::console(pc::Stream stream, std::string_view text)
{
    std::FILE* f = stream == pc::Stream::Out ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
}

}  // namespace host
