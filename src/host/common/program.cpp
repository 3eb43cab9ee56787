#include "program.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>
#include <string>

#include "drive_root.h"
#include "host/platform/platform.h"
#include "pc/bus.h"
#include "show/show.h"

// The system's console fonts, where the build found them to be; a build for a system without
// them names none.
#ifndef VEXALINE_CONSOLE_FONTS
#define VEXALINE_CONSOLE_FONTS
#endif

namespace host {

void ensureStandardStreams() { platform::ensureStandardStreams(); }

int runShow(pc::Machine& machine, const char* programName)
{
    pc::MachineBinding binding(machine);
    // However the program stops, what it set up (the sound kit's timer and player, its exit
    // handlers) is taken down before the machine goes away.
    const auto endCleanly = [&machine] {
        try {
            machine.programReturned();
        } catch (...) {
        }
    };
    // A run after the first finds the show as it was loaded, as a run of its own process would.
    show::resetProgramState();
    try {
        const int status = show::showMain();
        machine.programReturned();
        return status;
    } catch (const pc::ProgramExit& exit) {
        return exit.status;
    } catch (const pc::WaitsForeverForKey&) {
        endCleanly();
        std::fprintf(stderr, "%s: the show waits for a key at display frame %lld and none can come\n", programName,
                     static_cast<long long>(machine.framesScannedOut()));
        return kStatusWaitsForKey;
    } catch (const std::bad_alloc&) {
        endCleanly();
        std::fprintf(stderr, "%s: %s at display frame %lld\n", programName, kOutOfMemory,
                     static_cast<long long>(machine.framesScannedOut()));
        return kStatusOutOfMemory;
    } catch (const std::exception& e) {
        endCleanly();
        std::fprintf(stderr, "%s: machine fault: %s\n", programName, e.what());
        return kStatusMachineFault;
    }
}

std::vector<uint8_t> loadConsoleFont()
{
    // An 8x16 PC font in the PSF format of the Linux console, as Debian ships it: first one
    // that comes with the program, in font/ beside it, then the system's. The build names the
    // system's places, so that the page carries the one found here; a build for a system
    // that has none names none.
    std::vector<std::string> candidates;
    if (const std::filesystem::path folder = programDirectory(); !folder.empty())
        for (const char* name : kConsoleFontNames) candidates.push_back((folder / kConsoleFontFolder / name).string());
    for (const char* path : std::initializer_list<const char*>{VEXALINE_CONSOLE_FONTS}) candidates.push_back(path);
    for (const std::string& path : candidates) {
        gzFile f = gzopen(path.c_str(), "rb");
        if (!f) continue;
        std::vector<uint8_t> bytes;
        uint8_t chunk[8192];
        int got = 0;
        while ((got = gzread(f, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
        gzclose(f);
        size_t offset = 0, height = 0, width = 8;
        if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
            offset = 4;
            height = bytes[3];
        } else if (bytes.size() >= 32 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A && bytes[3] == 0x86) {
            auto u32 = [&](size_t at) {
                return size_t(bytes[at]) | size_t(bytes[at + 1]) << 8 | size_t(bytes[at + 2]) << 16 |
                       size_t(bytes[at + 3]) << 24;
            };
            offset = u32(8);
            height = u32(24);
            width = u32(28);
        }
        if (height != 16 || width != 8 || bytes.size() < offset + 256 * 16) continue;
        return std::vector<uint8_t>(bytes.begin() + long(offset), bytes.begin() + long(offset + 256 * 16));
    }
    return {};
}

}  // namespace host
