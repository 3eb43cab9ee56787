#pragma once
// A recording of the show as a video file: H.264 pictures at the display's own rate, the
// music as the sound track, and in Matroska a chapter per scene. Built on the FFmpeg libraries,
// which live in a module of their own (video_encoder.h) that open() loads: loading them takes
// about 40 ms, which a run that records no video need not pay.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/common/frame_layout.h"
#include "pc/picture.h"

namespace host {

class VideoWriter {
public:
    VideoWriter();
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Opens `path` (.mkv or .mp4) for pictures of width x height (both even, within
    // VideoEncoder's limits). Returns false with one line of reason, a module that cannot be
    // loaded among them.
    bool open(const std::string& path, int width, int height, std::string& error);

    // The next display frame. After a failure every call returns false with the same reason.
    bool addPicture(const pc::Picture& picture, std::string& error);
    // Interleaved stereo samples whose first frame sounds `firstFrame` sound frames after the
    // first picture began. A gap becomes silence; what overlaps sound already given is dropped.
    bool addSound(int64_t firstFrame, std::span<const int16_t> samples, std::string& error);
    // The sound track ends with the pictures given so far: sound given later is left out,
    // and later pictures are silent.
    void endSound();
    // A chapter titled `title` begins with the next picture (Matroska only; ignored in MP4).
    void beginChapter(const std::string& title);
    // Ends the chapter in progress with the next picture.
    void endChapter();

    // Makes the sound track exactly as long as the pictures and writes the file's index.
    bool finish(std::string& error);

    int64_t pictures() const;
    // The errno behind the first failure, or 0.
    int failedErrno() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace host
