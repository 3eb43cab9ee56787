#pragma once
// "Veriviva": the piece the show plays, as an XM module plus the places where it asks the show
// to flash the screen border.
#include <string>
#include <vector>

#include "xm_writer.h"

namespace datagen::music {

constexpr int kRowsPerPattern = 64;
constexpr int kChannels = 12;

// Channel layout. The three pad voices sit side by side.
constexpr int kKickChannel = 0, kSnareChannel = 1, kHatChannel = 2, kOpenHatChannel = 3, kBassChannel = 4,
              kPadChannel = 5, kPluckChannel = 8, kLeadChannel = 9, kEchoChannel = 10;
// The channel that carries effect W and never a note: players that do not know W treat it
// as an arpeggio of whatever sounds on its channel, and here nothing does.
constexpr int kSyncChannel = 11;
constexpr uint8_t kEffectW = 32;
constexpr uint8_t kFlashParam = 0x42;

struct SyncMark {
    int order = 0;  // position in the order table
    int row = 0;
    uint8_t param = 0;
    bool operator==(const SyncMark&) const = default;
};

struct Section {
    std::string name;
    int firstOrder = 0;
    int orderCount = 0;
};

struct Composition {
    xm::Module module;
    std::vector<Section> sections;    // in playing order, covering the whole order table
    std::vector<SyncMark> syncMarks;  // every W in the song, in playing order
};

Composition compose();

// Seconds from the start of the song to the start of a row, at the song's fixed tempo.
double secondsAt(const xm::Module& module, int order, int row);

}  // namespace datagen::music
