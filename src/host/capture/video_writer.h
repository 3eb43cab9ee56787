#pragma once
// A recording of the show as a video file: H.264 pictures at the display's own rate, the
// music as the sound track, and in Matroska a chapter per scene. FFmpeg's recording lives in a
// module of its own that makeVideoWriter loads: loading it takes about 40 ms, which a run that
// records no video need not pay. The program and the module are built together from this
// header, so the interface needs no version of its own.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "pc/picture.h"

#define VEXALINE_VIDEO_ENTRY __attribute__((visibility("default")))

namespace host {

class VideoWriter {
public:
    virtual ~VideoWriter() = default;

    // The largest frames a player's H.264 decoder takes (level 6.2): at most this many blocks
    // of 16x16, and this many pixels on a side.
    static constexpr int kMaxMacroblocks = 139264;
    static constexpr int kMaxSide = 8192;

    // Opens `path` (.mkv or .mp4) for pictures of width x height (both even, within the
    // limits above). Returns false with one line of reason.
    virtual bool open(const std::string& path, int width, int height, std::string& why) = 0;
    // The next display frame. After a failure every call returns false with the same reason.
    virtual bool addPicture(const pc::Picture& picture, std::string& why) = 0;
    // Interleaved stereo samples whose first frame sounds `firstFrame` sound frames after the
    // first picture began. A gap becomes silence; what overlaps sound already given is dropped.
    virtual bool addSound(int64_t firstFrame, std::span<const int16_t> samples, std::string& why) = 0;
    // The sound track ends with the pictures given so far: sound given later is left out,
    // and later pictures are silent.
    virtual void endSound() = 0;
    // A chapter titled `title` begins with the next picture (Matroska only; ignored in MP4).
    virtual void beginChapter(const std::string& title) = 0;
    // Ends the chapter in progress with the next picture.
    virtual void endChapter() = 0;
    // Makes the sound track exactly as long as the pictures and writes the file's index.
    virtual bool finish(std::string& why) = 0;
    virtual int64_t pictures() const = 0;
    // The errno behind the first failure (ENOMEM, EFBIG, ENOSPC, ...), or 0.
    virtual int failedErrno() const = 0;
};

// A new recording, not yet open: FFmpeg's from the video module, or one whose open says why
// there is none (the module cannot be loaded, or the build has no video).
std::unique_ptr<VideoWriter> makeVideoWriter();

// Whether this build can record a video at all; when it cannot, the line that says so.
bool buildRecordsVideo();
inline constexpr const char* kNoVideoInThisBuild = "this build records no video (it was built without FFmpeg)";

// The module's entry point, by this name: a new recording, owned by the caller.
using MakeVideoWriter = VideoWriter*();
inline constexpr const char* kMakeVideoWriter = "vexalineMakeVideoWriter";

// The module's file name, beside the program in a build folder.
inline constexpr const char* kVideoModuleName = "vexaline-video.so";

}  // namespace host
