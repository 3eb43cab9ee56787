#pragma once
// The host's audio output, through SDL, as the machine's sound card. Sound is queued a lead
// ahead of the device, and the device's place in the queue says where it is in virtual time,
// for a clock that follows it (sound_clock.h).
#include <chrono>
#include <cstdint>
#include <span>

#include "pc/sound_card.h"
#include "sdl_owners.h"
#include "sound_clock.h"

namespace host {

// How far virtual time runs ahead of what is heard: the sound queued for the card. It covers
// the program being held up by a busy machine for a tenth of a second.
inline constexpr std::chrono::milliseconds kSoundLead{100};

class SdlSoundCard : public pc::SoundCard {
public:
    // Opens the default output; check isOpen().
    SdlSoundCard();
    bool isOpen() const { return device_.id() != 0; }
    const pc::SoundCardInfo& info() const override { return info_; }
    void play(pc::Time at, std::span<const int16_t> samples) override;
    // What is queued still plays: it is sound of the time before the stop.
    void stop() override;
    // What is queued goes unheard, as after a seek: the next sound starts afresh, its lead first.
    void flush();
    // The device holds still, its queue kept, until it is resumed.
    void setPaused(bool paused);

    // Whether sound flows to the device, where it is and how often it ran dry, at this moment.
    SoundDevice look() const;

private:
    void queueLead();

    SdlSubsystem audio_;
    SdlAudioDevice device_;
    bool started_ = false;
    bool paused_ = false;
    pc::Time queuedEnd_ = 0;  // the instant just after the last queued sample
    int restarts_ = 0;
    pc::SoundCardInfo info_;
};

}  // namespace host
