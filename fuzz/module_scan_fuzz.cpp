// The module scanner on any bytes: it accepts or refuses, and never reads outside them.
#include "music/xm_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    if (const auto scan = music::scanAndStripSyncMarks(bytes)) {
        // What it accepted, stripped, scans again to the same structure with no marks left.
        const auto again = music::scanAndStripSyncMarks(bytes);
        if (!again || !again->marks.empty() || again->patternRows != scan->patternRows) __builtin_trap();
    }
    return 0;
}
