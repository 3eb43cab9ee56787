#pragma once
// Reads an XM module's structure far enough to find every cell that carries effect W (XM
// effect 32), which the show uses as a synchronisation mark, and to take those marks out of a
// copy handed to the player (which would otherwise play W as an arpeggio).
#include <cstdint>
#include <optional>
#include <vector>

namespace music {

struct SyncMark {
    int pattern = 0;
    int row = 0;
    int channel = 0;
    uint8_t param = 0;
};

struct XmScan {
    int channels = 0;
    std::vector<uint8_t> orders;   // the song's order table, song-length entries
    std::vector<int> patternRows;  // rows of each stored pattern
    std::vector<SyncMark> marks;   // in pattern, row, channel order
};

inline constexpr uint8_t kSyncEffect = 32;

// Scans `module` and clears the effect and parameter of every W cell in place. Returns
// nothing when the bytes are not a well-formed XM module (truncated or inconsistent headers
// or pattern data).
std::optional<XmScan> scanAndStripSyncMarks(std::vector<uint8_t>& module);

}  // namespace music
