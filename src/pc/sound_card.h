#pragma once
// A sound output the machine has fitted: what the sound kit's detection can find, and where
// its mixed samples go. Hosts provide them (the host's audio output, a recorder).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "time.h"

namespace pc {

// The one rate of the machine's sound, in stereo frames a second: the sound kit mixes at it
// and every card plays at it.
inline constexpr int kSoundRate = 44100;

struct SoundCardInfo {
    std::string description;
    int cardType = 0;                    // from 1; 0: the card reports no type
    std::vector<std::string> cardNames;  // entry 0 names card type 1
    uint16_t port = 0;
    int irq = 0;
    int dma = 0;
};

class SoundCard {
public:
    virtual ~SoundCard() = default;
    virtual const SoundCardInfo& info() const = 0;
    // Stereo frames at kSoundRate, left and right samples interleaved, whose first frame sounds
    // at virtual time `at`.
    virtual void play(Time at, std::span<const int16_t> samples) = 0;
    virtual void stop() {}
    // True for a card that throws every sample away: the music is then played without being
    // mixed, which keeps its rows and their timing and costs a fraction of the mixing. Asked
    // once as the music starts.
    virtual bool discardsSamples() const { return false; }
};

}  // namespace pc
