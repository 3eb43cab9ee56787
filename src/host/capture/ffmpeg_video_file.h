#pragma once
// The video file as FFmpeg makes it: the H.264 and sound encoders, and the Matroska or MP4
// muxer that writes their packets, within the process's file-size limit, its chapters and its
// index. Used by the encoding thread once it runs; every failure goes to the recording's first.
#include <cstdint>
#include <span>
#include <string>

#include "ffmpeg_support.h"
#include "video_job_queue.h"

namespace host {

class FfmpegVideoFile {
public:
    explicit FfmpegVideoFile(FirstFailure& failure) : failure_(failure) {}

    // Sets up the encoders and streams for `path` (.mkv or .mp4) and pictures of width x
    // height; nothing is written yet. False with one line of reason.
    bool prepare(const std::string& path, int width, int height, std::string& why);
    // A frame for the video encoder, of the size prepared. Throws std::bad_alloc.
    Frame newPictureFrame() const;
    // Opens the file and writes its header. False with one line of reason.
    bool start(std::string& why);

    // The encoder's sound block, in sound frames.
    int soundBlockFrames() const { return soundBlockFrames_; }
    // Encodes a picture whose time is `pts` display frames, or a block of interleaved stereo
    // sound whose first frame is `firstFrame`, and writes what the encoder has ready.
    bool encodePicture(AVFrame* picture, int64_t pts);
    bool encodeSound(int64_t firstFrame, std::span<const int16_t> samples);
    // Both encoders give what they still hold.
    bool flush();

    // A chapter from display frame `start` to `end`. False when memory ran out.
    bool addChapter(int64_t start, int64_t end, const std::string& title);
    // Writes the index and closes the file.
    bool close();
    // The recording stopped short of the file-size limit: the file can still be closed.
    bool closable() const { return closable_; }

private:
    bool openVideoEncoder(const AVCodec* h264, int width, int height, std::string& why);
    bool openSoundEncoder(const AVCodec* music, std::string& why);
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
    bool drain(AVCodecContext* codec, AVStream* stream);

    FirstFailure& failure_;
    Output format_;
    CodecContext video_, sound_;
    AVStream* videoStream_ = nullptr;
    AVStream* soundStream_ = nullptr;
    Frame soundFrame_;
    Packet packet_;
    std::string name_;  // as the user gave it, for messages
    std::string url_;
    bool matroska_ = false;
    bool globalHeader_ = false;
    int width_ = 0, height_ = 0;
    int soundBlockFrames_ = 1024;
    // The file-size limit the process runs under, and the bytes the file may come to with what
    // has been written so far. The packet that would pass the limit is not written: the
    // recording stops as on a full disk, yet the file is closed, playable as far as it got.
    int64_t fileLimit_ = INT64_MAX;
    int64_t fileBytes_ = 0;
    bool closable_ = false;
};

}  // namespace host
