#include "window_host.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "host/sdl/sdl_keys.h"
#include "pc/machine.h"
#include "show/scenes.h"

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
    if (sceneChanges_.empty() || sceneChanges_.back().second != machine.scene())
        sceneChanges_.emplace_back(frame, machine.scene());
    pc::capturePicture(machine, queue_.push(at, frame));
}

void WindowHost::arrived(pc::Machine&, int64_t frame, pc::Time)
{
    // What waits, picture and sound, is of the run before; the clock starts again from here.
    queue_.clear();
    havePending_ = false;
    sceneChanges_.clear();
    if (card_) card_->flush();
    clock_ = SoundClock{};
    arrivalFrame_ = frame;
    lastVisit_ = {};
    longestHold_ = {};
}

int WindowHost::currentChapter() const
{
    const auto scenes = show::scenes();
    int index = -1;
    for (const auto& [frame, scene] : sceneChanges_) {
        if (haveShown_ && shownFrame_ > 0 && frame > shownFrame_) break;
        for (size_t i = 0; i < scenes.size(); ++i)
            if (scenes[i].id == scene) index = int(i);
    }
    return index;
}

void WindowHost::seekToChapter(int index)
{
    const auto scenes = show::scenes();
    seek_ = ShowPoint::sceneStart(scenes[size_t(std::clamp(index, 0, int(scenes.size()) - 1))].id);
    chapterSeek_ = true;
}

void WindowHost::setPaused(bool paused)
{
    if (paused == paused_) return;
    paused_ = paused;
    if (card_) card_->setPaused(paused);
    if (paused) {
        stepped_ = false;
        stepsWanted_ = 0;
        std::fprintf(stderr, "vexaline: paused at display frame %lld\n", static_cast<long long>(shownFrame_));
        return;
    }
    std::fprintf(stderr, "vexaline: playing from display frame %lld\n", static_cast<long long>(shownFrame_));
    if (stepped_) {
        // The sound queued belongs to the frame the pause began on: the show goes on from the frame
        // stepped to, by a seek, and its sound with it.
        seek_ = ShowPoint::atFrame(shownFrame_);
        chapterSeek_ = false;
        return;
    }
    // The device goes on where it stood; the clock takes it up from the next waiting frame.
    clock_ = SoundClock{};
    clock_.start(Clock::now(), queue_.empty() ? shownFrame_ * pc::kFramePeriod : queue_.nextAt());
    lastVisit_ = {};
}

bool WindowHost::playerKey(const SDL_Keysym& k, bool repeat, bool playing)
{
    const auto scenes = show::scenes();
    if (k.sym == SDLK_PAUSE || (k.sym == SDLK_p && (k.mod & KMOD_CTRL))) {
        if (!repeat && playing) setPaused(!paused_);
    } else if (k.sym == SDLK_PAGEDOWN) {
        const int next = currentChapter() + 1;
        if (!repeat && playing && next < int(scenes.size())) seekToChapter(next);
    } else if (k.sym == SDLK_PAGEUP) {
        // From the end text, the last chapter is the one before.
        if (!repeat) seekToChapter(playing ? std::max(0, currentChapter() - 1) : int(scenes.size()) - 1);
    } else if (k.sym == SDLK_HOME) {
        if (!repeat) {
            seek_ = ShowPoint::atFrame(1);
            chapterSeek_ = true;
        }
    } else if (k.sym == SDLK_PERIOD && paused_ && playing) {
        ++stepsWanted_;
    } else {
        return false;
    }
    return true;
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
        if (playerKey(k, e.key.repeat, machine != nullptr)) break;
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

// `text` in the glyphs of `font` (256 of 16 rows), white on black, at the picture's bottom left;
// as large on every screen mode as on the 320-pixel one.
void drawCaption(pc::Picture& picture, const std::string& text, const std::vector<uint8_t>& font)
{
    constexpr int kGlyphWidth = 8, kGlyphHeight = 16, kPad = 3;
    if (font.size() < 256 * kGlyphHeight || picture.width <= 0) return;
    const int scale = std::max(1, picture.width / pc::kVgaFrameWidth);
    const int boxWidth = (int(text.size()) * kGlyphWidth + 2 * kPad) * scale,
              boxHeight = (kGlyphHeight + 2 * kPad) * scale;
    const int left = 2 * kPad * scale, top = picture.height - boxHeight - 2 * kPad * scale;
    if (top < 0 || left + boxWidth > picture.width) return;
    for (int y = 0; y < boxHeight; ++y)
        for (int x = 0; x < boxWidth; ++x) {
            const int gx = x / scale - kPad, gy = y / scale - kPad;
            bool lit = false;
            if (gx >= 0 && gy >= 0 && gy < kGlyphHeight && gx < int(text.size()) * kGlyphWidth) {
                const uint8_t row = font[size_t(uint8_t(text[size_t(gx / kGlyphWidth)])) * kGlyphHeight + size_t(gy)];
                lit = (row >> (7 - gx % kGlyphWidth)) & 1;
            }
            uint8_t* pixel = picture.rgb.data() + (size_t(top + y) * size_t(picture.width) + size_t(left + x)) * 3;
            std::fill(pixel, pixel + 3, lit ? 255 : 0);
        }
}
}  // namespace

void WindowHost::presentShown(Clock::time_point wall)
{
    if (arrivalFrame_ > 0 && shownFrame_ >= arrivalFrame_ && chapterSeek_) {
        // A seek's first frame is on screen: its chapter is named for a moment.
        chapterSeek_ = false;
        const int chapter = std::max(0, currentChapter());
        caption_ = std::string(show::scenes()[size_t(chapter)].title);
        captionUntil_ = wall + kCaptionTime;
        std::fprintf(stderr, "vexaline: %s, from display frame %lld\n", caption_.c_str(),
                     static_cast<long long>(shownFrame_));
    }
    if (arrivalFrame_ > 0 && shownFrame_ >= arrivalFrame_) arrivalFrame_ = 0;
    const bool captioned = !caption_.empty() && wall < captionUntil_;
    if (captioned) {
        captioned_ = shown_;
        drawCaption(captioned_, caption_, font_);
    } else {
        caption_.clear();
    }
    screen_.present(captioned ? captioned_ : shown_, needRedraw_);
    captionShown_ = captioned;
    needRedraw_ = false;
}

void WindowHost::step()
{
    const pc::Time next = queue_.nextAt();
    int64_t frame = 0;
    if (!queue_.takeNewestDue([next](pc::Time at) { return at <= next; }, pending_, &frame)) return;
    havePending_ = true;
    pendingFrame_ = frame;
    if (arrivalFrame_ > 0) return;  // a seek's first frame, not a step
    --stepsWanted_;
    stepped_ = true;
    std::fprintf(stderr, "vexaline: stepped to display frame %lld\n", static_cast<long long>(frame));
}

bool WindowHost::holdPaused(pc::Machine& machine, pc::Time now)
{
    const pc::Time lead = pc::Time(kSoundLead.count()) * pc::kDotClockHz / 1000;
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handleEvent(e, &machine);
        if (quit_ || seek_) return false;
        if (!paused_) return true;
        const Clock::time_point wall = Clock::now();
        if ((arrivalFrame_ > 0 || stepsWanted_ > 0) && !queue_.empty()) step();
        if (havePending_ || (haveShown_ && needRedraw_) || (captionShown_ && wall >= captionUntil_)) {
            showPending();
            presentShown(wall);
        }
        // The show only keeps the lead filled, and makes the frame a step asks for.
        if (now < shownFrame_ * pc::kFramePeriod + lead || (stepsWanted_ > 0 && queue_.empty())) return true;
        const int wait =
            captionShown_
                ? int(std::clamp<int64_t>(
                      std::chrono::duration_cast<std::chrono::milliseconds>(captionUntil_ - wall).count(), 1, 250))
                : 250;
        if (SDL_WaitEventTimeout(&e, wait)) handleEvent(e, &machine);
    }
}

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
    const bool captionEnds = captionShown_ && wall >= captionUntil_;
    if (!(havePending_ || (haveShown_ && needRedraw_) || captionEnds) || wall < nextPresent_) return;
    showPending();
    presentShown(wall);
    nextPresent_ = (screen_.vsync() ? Clock::now() : wall) + screen_.presentSpacing();
}

bool WindowHost::pace(pc::Machine& machine, pc::Time now)
{
    if (!clock_.started()) clock_.start(Clock::now(), now);
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handleEvent(e, &machine);
        if (quit_ || seek_) return false;
        if (paused_) {
            if (!holdPaused(machine, now)) return false;
            if (paused_) return true;
        }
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
        if (captionShown_) wake = std::min(wake, std::max(captionUntil_, wall));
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
        if (quit_ || seek_) return;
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
    while (!quit_ && !keyPressed_ && !seek_) {
        const Clock::time_point wall = Clock::now();
        if (havePending_ || (haveShown_ && needRedraw_) || (captionShown_ && wall >= captionUntil_)) {
            showPending();
            presentShown(wall);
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
