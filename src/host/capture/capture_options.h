#pragma once
// The capture program's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame_list.h"
#include "host/common/show_runner.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace host {

extern const char* const kCaptureUsage;

struct CaptureOptions {
    bool help = false, version = false;
    std::string tracePath, pngDir, videoPath;  // empty: not asked for
    std::optional<FrameList> frames;           // with pngDir
    int videoWidth = 1440, videoHeight = 1080;
    int64_t framesMax = -1;         // -1: the whole show
    std::optional<ShowPoint> from;  // where the recording starts; none: at the show's start
    std::string fromText;           // as given
    std::vector<std::pair<int64_t, pc::Key>> keys;
    bool unthrottled = false, timeSlicedHost = false, noSoundDevice = false;
};

// The options, or nothing with one line in `why` saying what is wrong.
std::optional<CaptureOptions> parseCaptureOptions(int argc, const char* const* argv, std::string& why);

}  // namespace host
