#pragma once
// The show in a window with sound: SDL2 for the picture, the keyboard and the audio output.
// The sound card's own consumption paces virtual time (sound_clock.h), the pictures follow the
// same clock, and the host sleeps in between, never spinning.
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/common/frame_queue.h"
#include "host/common/show_runner.h"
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

// How long a chapter's name stays on the picture after a seek.
inline constexpr std::chrono::milliseconds kCaptionTime{1000};

// The player's keys, which never reach the show: Pause (or Ctrl+P) pauses and resumes picture
// and sound together; while paused, the period key steps one display frame; Page Down and Page
// Up go to the next and the previous chapter's start; Home starts the show again, also from the
// end text.
class WindowHost : public SeekableHost {
public:
    // Returns false with a reason when no window can be opened.
    bool open(std::string& why) { return screen_.open(why); }
    // The card whose consumption paces the show; none: the wall clock does.
    void followSound(SdlSoundCard* card) { card_ = card; }
    // The text screen's glyphs (256 of 16 rows), for the chapter's name after a seek.
    void setFont(std::vector<uint8_t> font) { font_ = std::move(font); }

    void scanOut(pc::Machine& machine, int64_t frame, pc::Time at) override;
    bool pace(pc::Machine& machine, pc::Time now) override;
    void console(pc::Stream stream, std::string_view text) override;
    void arrived(pc::Machine& machine, int64_t frame, pc::Time at) override;
    std::optional<ShowPoint> takeSeek() override { return std::exchange(seek_, std::nullopt); }
    // The last screen stays until a key; Home or Page Up there plays on.
    void ended(pc::Machine& machine, int /*status*/) override
    {
        if (onEnded) onEnded();
        holdLastScreen(machine);
    }
    // Runs as the show ends by itself, before its last screen is held.
    std::function<void()> onEnded;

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
    // The player's keys; false for a key that is not one of them.
    bool playerKey(const SDL_Keysym& key, bool repeat, bool playing);
    // The chapter the picture on screen belongs to: its index in the scene table, -1 before the
    // first.
    int currentChapter() const;
    void seekToChapter(int index);
    void setPaused(bool paused);
    // While paused: shows the next waiting frame, if there is one.
    void step();
    // The picture on screen, the chapter's name over it while the caption lasts.
    void presentShown(Clock::time_point wall);
    // Nothing moves while paused; the show only fills the lead. Returns false to end the run.
    bool holdPaused(pc::Machine& machine, pc::Time now);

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
    SdlSoundCard* card_ = nullptr;
    Clock::time_point lastVisit_{};  // when pace last ran, or was due to wake
    Clock::duration longestHold_{};  // the longest time away from pace in the last second
    Clock::time_point longestHoldAt_{};

    bool quit_ = false;
    bool keyPressed_ = false;

    std::optional<ShowPoint> seek_;  // asked for, not yet taken by the runner
    bool paused_ = false;
    int stepsWanted_ = 0;
    bool stepped_ = false;  // frames were stepped in this pause
    // Where the scenes of this run began, as far as it has been seen: (display frame, scene).
    std::vector<std::pair<int64_t, std::string>> sceneChanges_;
    int64_t arrivalFrame_ = 0;  // a seek's first frame, until it is presented
    bool chapterSeek_ = false;  // the seek under way goes to a chapter: its name is shown
    std::string caption_;
    Clock::time_point captionUntil_{};
    bool captionShown_ = false;
    pc::Picture captioned_;
    std::vector<uint8_t> font_;
};

}  // namespace host
