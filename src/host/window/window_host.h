#pragma once
// The show in a window with sound: SDL2 for the picture, the keyboard and the audio output.
// The sound card's own consumption paces virtual time: the clock runs a little faster or
// slower so that the queued sound stays at its lead, the pictures follow the same clock, and
// the host sleeps in between, never spinning.
#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "frame_queue.h"
#include "pc/host.h"
#include "pc/picture.h"
#include "pc/sound_card.h"
#include "picture_scaler.h"

namespace host {

// How far virtual time runs ahead of the picture on screen: the sound queued for the card. It
// covers the program being held up by a busy machine for a tenth of a second.
inline constexpr std::chrono::milliseconds kSoundLead{100};

// How many scanned-out frames can wait for their moment: more than the lead holds at the
// fastest the clock runs, and a few to spare for a late wake-up. A frame pushed out before its
// moment is never shown; with too few, every frame is, and the window keeps an old picture.
inline constexpr size_t kFramesWaiting = 16;

// SDL's handles, each released by its own call.
struct SdlRelease {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
template <class T>
using SdlHandle = std::unique_ptr<T, SdlRelease>;

// SDL as a whole, shut down when its owner goes, after every handle of it.
struct SdlLibrary {
    SdlLibrary() = default;
    ~SdlLibrary() { SDL_Quit(); }
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;
};

// One SDL subsystem, started for as long as its owner lives.
class SdlSubsystem {
public:
    SdlSubsystem() = default;
    ~SdlSubsystem() { stop(); }
    SdlSubsystem(const SdlSubsystem&) = delete;
    SdlSubsystem& operator=(const SdlSubsystem&) = delete;
    bool start(Uint32 flags);
    void stop();

private:
    Uint32 flags_ = 0;
};

// An audio device SDL opened, closed with its owner.
class SdlAudioDevice {
public:
    SdlAudioDevice() = default;
    ~SdlAudioDevice() { close(); }
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;
    void open(const SDL_AudioSpec& want);
    void close();
    SDL_AudioDeviceID id() const { return id_; }

private:
    SDL_AudioDeviceID id_ = 0;
};

// The host's audio output as the machine's sound card.
class SdlSoundCard : public pc::SoundCard {
public:
    // Opens the default output; check isOpen().
    SdlSoundCard();
    bool isOpen() const { return device_.id() != 0; }
    const pc::SoundCardInfo& info() const override { return info_; }
    void play(pc::Time at, std::span<const int16_t> samples) override;
    // What is queued still plays: it is sound of the time before the stop.
    void stop() override;

    // Where the device is in virtual time: the instant of the next sample it takes from the
    // queue. `dry` when nothing is queued, as after a stall of the program.
    struct Position {
        pc::Time at = 0;
        bool dry = false;
    };
    // Whether sound flows to the device; only then is position() meaningful.
    bool flowing() const { return started_; }
    Position position() const;
    // How often the queue ran dry and the lead was laid down afresh.
    int restarts() const { return restarts_; }

private:
    void queueLead();

    SdlSubsystem audio_;
    SdlAudioDevice device_;
    bool started_ = false;
    pc::Time queuedEnd_ = 0;  // the instant just after the last queued sample
    int restarts_ = 0;
    pc::SoundCardInfo info_;
};

class WindowHost : public pc::Host {
public:
    // Returns false with a reason when no window can be opened.
    bool open(std::string& error);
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

    Clock::time_point wallFor(pc::Time t) const;
    pc::Time virtualAt(Clock::time_point wall) const;
    void anchor(Clock::time_point wall, pc::Time at, double speed);
    void followDevice(Clock::time_point wall);
    // Takes every queued frame that is due at `wall`; the newest becomes the one to show.
    void takeDueFrames(Clock::time_point wall);
    // The waiting picture becomes the one on screen.
    void showPending();
    void presentIfDue(Clock::time_point wall);
    // `machine` gets the show's keys; none: a key is the end of the hold.
    void handleEvent(const SDL_Event& e, pc::Machine* machine);
    void present(const pc::Picture& picture);
    void presentOnSurface(const pc::Picture& picture);
    void presentOnRenderer(const pc::Picture& picture);
    void toggleFullscreen();
    // F12: the picture on screen, at the display's own size, as the next free vexaline-NNNN.png.
    void saveScreenshot();

    SdlSubsystem video_;
    SdlHandle<SDL_Window> window_;
    // A GPU draws through the renderer and enlarges the picture itself; without one, the
    // picture is enlarged here straight into the window's own pixels.
    SdlHandle<SDL_Renderer> renderer_;
    SdlHandle<SDL_Texture> texture_;
    SdlHandle<SDL_Surface> shadow_;  // for a window whose pixels are not 32-bit
    int textureWidth_ = 0, textureHeight_ = 0;
    PictureScaler scaler_;
    bool vsync_ = false;
    Clock::duration presentSpacing_{};  // the display's refresh period, less a little
    Clock::time_point nextPresent_{};
    // What the window shows now, for a redraw of only what changed.
    int drawnWidth_ = -1, drawnHeight_ = -1;
    uint8_t drawnBorder_[3] = {0, 0, 0};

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

    // Virtual time `anchorAt_` is presented at wall time `anchorWall_`, and `speed_` virtual
    // seconds pass in each wall second from there.
    bool started_ = false;
    Clock::time_point anchorWall_{};
    pc::Time anchorAt_ = 0;
    double speed_ = 1.0;
    const SdlSoundCard* card_ = nullptr;
    bool following_ = false;  // the anchor has been set from the device
    int restartsSeen_ = 0;
    Clock::time_point lastVisit_{};  // when pace last ran, or was due to wake
    Clock::duration longestHold_{};  // the longest time away from pace in the last second
    Clock::time_point longestHoldAt_{};
    Clock::time_point lastControl_{};
    double errorAverage_ = 0.0, drift_ = 0.0;

    bool quit_ = false;
    bool keyPressed_ = false;
    int screenshots_ = 0;
};

}  // namespace host
