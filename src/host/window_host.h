#pragma once
// The show in a window with sound: SDL2 for the picture, the keyboard and the audio output.
// Virtual time is held to the wall clock here, by sleeping, never by spinning.
#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "frame_queue.h"
#include "pc/host.h"
#include "pc/picture.h"
#include "pc/sound_card.h"

namespace host {

// How far virtual time may run ahead of the wall clock: the sound queued for the card.
inline constexpr std::chrono::milliseconds kSoundLead{60};

// The host's audio output as the machine's sound card.
class SdlSoundCard : public pc::SoundCard {
public:
    // Opens the default output; check isOpen().
    SdlSoundCard();
    ~SdlSoundCard() override;
    bool isOpen() const { return device_ != 0; }
    const pc::SoundCardInfo& info() const override { return info_; }
    void play(pc::Time at, std::span<const int16_t> samples) override;
    void stop() override;

private:
    SDL_AudioDeviceID device_ = 0;
    bool started_ = false;
    pc::SoundCardInfo info_;
};

class WindowHost : public pc::Host {
public:
    WindowHost() = default;
    ~WindowHost() override;
    // Returns false with a reason when no window can be opened.
    bool open(std::string& error);

    void scanOut(pc::Machine& machine, int64_t frame, pc::Time at) override;
    bool pace(pc::Machine& machine, pc::Time now) override;
    void console(pc::Stream stream, std::string_view text) override;

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point wallFor(pc::Time t) const;
    void pumpEvents(pc::Machine& machine);
    void present(const pc::Picture& picture);
    void toggleFullscreen();
    // F12: the picture on screen, at the display's own size, as the next vexaline-NNNN.png.
    void saveScreenshot();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    bool softwareRenderer_ = false;
    std::vector<uint32_t> row_;   // one picture row in the texture's format
    std::vector<int> columns_;    // source column of each texture column

    // Frames wait here until the wall clock reaches them: the sound runs that far ahead.
    FrameQueue queue_{8};
    pc::Picture next_;  // the newest due frame, until it is compared with the one on screen
    pc::Picture shown_;
    bool haveShown_ = false;
    bool needRedraw_ = false;

    bool started_ = false;
    Clock::time_point wallStart_{};
    pc::Time virtualStart_ = 0;
    bool quit_ = false;
    int screenshots_ = 0;
};

}  // namespace host
