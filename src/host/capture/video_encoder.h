#pragma once
// What the capture program and its video module share: the module's one entry point and the
// calls of a recording (as VideoWriter's, which says what each does). Both sides are built
// together from this header, so the interface needs no version of its own.
#include <cstdint>
#include <span>
#include <string>

#include "pc/picture.h"

#define VEXALINE_VIDEO_ENTRY __attribute__((visibility("default")))

namespace host {

class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;

    // The largest frames a player's H.264 decoder takes (level 6.2): at most this many blocks
    // of 16x16, and this many pixels on a side.
    static constexpr int kMaxMacroblocks = 139264;
    static constexpr int kMaxSide = 8192;

    virtual bool open(const std::string& path, int width, int height, std::string& error) = 0;
    virtual bool addPicture(const pc::Picture& picture, std::string& error) = 0;
    virtual bool addSound(int64_t firstFrame, std::span<const int16_t> samples, std::string& error) = 0;
    virtual void endSound() = 0;
    virtual void beginChapter(const std::string& title) = 0;
    virtual void endChapter() = 0;
    virtual bool finish(std::string& error) = 0;
    virtual int64_t pictures() const = 0;
    // The errno behind the first failure (ENOMEM, EFBIG, ENOSPC, ...), or 0.
    virtual int failedErrno() const = 0;
};

// The module's entry point, by this name: a new recording, owned by the caller.
using MakeVideoEncoder = VideoEncoder*();
inline constexpr const char* kMakeVideoEncoder = "vexalineMakeVideoEncoder";

// The module's file name, beside the program in a build folder.
inline constexpr const char* kVideoModuleName = "vexaline-video.so";

}  // namespace host
