#pragma once
// The show in a window with sound: SDL2 for the picture, the keyboard and the audio output.
// The sound card's own consumption paces virtual time (sound_clock.h), the pictures follow the
// same clock, and the host sleeps in between, never spinning.
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "host/common/frame_queue.h"
#include "host/sdl/sdl_sound_card.h"
#include "host/sdl/sound_clock.h"
#include "pc/host.h"
#include "pc/picture.h"
#include "screenshot.h"
#include "window_screen.h"

namespace host {

// How many scanned-out frames can wait for their moment: more than the lead holds at the
// fastest the clock runs, and a few to spare for a late wake-up. A frame pushed out before its
// moment is never shown; with too few, every frame is, and the window keeps an old picture.
inline constexpr size_t kFramesWaiting = 16;

class WindowHost : public pc::Host {
public:
    // Returns false with a reason when no window can be opened.
    bool open(std::string& why) { return screen_.open(why); }
    // The card whose consumption paces the show; none: the wall clock does.
    void followSound(const SdlSoundCard* card) { card_ = card; }

    void scanOut(pc::Machine& machine, int64_t frame, pc::Time at) override;
    bool pace(pc::Machine& machine, pc::Time now) override;
    void console(pc::Stream stream, std::string_view text) override;

    // After the program's end: shows what is still queued at its moment, then the screen as the
    // program left it until a key is pressed or the window is closed.
    void holdLastScreen(const pc::Machine& machine);
    // The user ended the program by closing the window (or a signal did).
    bool closed() const { return quit_; }

private:
    using Clock = std::chrono::steady_clock;

    // Looks at the card and moves the clock after it; says so when the sound ran out.
    void followDevice(Clock::time_point wall);
    // Takes every queued frame that is due at `wall`; the newest becomes the one to show.
    void takeDueFrames(Clock::time_point wall);
    // The waiting picture becomes the one on screen.
    void showPending();
    void presentIfDue(Clock::time_point wall);
    // `machine` gets the show's keys; none: a key is the end of the hold.
    void handleEvent(const SDL_Event& e, pc::Machine* machine);

    WindowScreen screen_;
    Screenshots screenshots_;
    // Frames wait here until their moment: the sound runs ahead of the picture by the lead.
    FrameQueue queue_{kFramesWaiting};
    // The newest due picture, until the display is ready for it. Only what was presented is
    // `shown_`: F12 saves that.
    pc::Picture pending_;
    int64_t pendingFrame_ = 0;
    bool havePending_ = false;
    pc::Picture shown_;
    int64_t shownFrame_ = 0;  // its display frame; 0: the screen the program left at its end
    bool haveShown_ = false;
    bool needRedraw_ = false;
    Clock::time_point nextPresent_{};

    SoundClock clock_;
    const SdlSoundCard* card_ = nullptr;
    Clock::time_point lastVisit_{};  // when pace last ran, or was due to wake
    Clock::duration longestHold_{};  // the longest time away from pace in the last second
    Clock::time_point longestHoldAt_{};

    bool quit_ = false;
    bool keyPressed_ = false;
};

}  // namespace host
