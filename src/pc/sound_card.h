#pragma once
// A sound output the machine has fitted: what the sound kit's detection can find, and where
// its mixed samples go. Hosts provide them (the host's audio output, a recorder).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "time.h"

namespace pc {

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
    // Interleaved stereo 16-bit frames at `rate` Hz whose first frame sounds at virtual time `at`.
    virtual void play(Time at, const int16_t* frames, size_t count, int rate) = 0;
    virtual void stop() {}
};

}  // namespace pc
