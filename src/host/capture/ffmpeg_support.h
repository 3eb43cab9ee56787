#pragma once
// What the video module's parts share of FFmpeg: the stream's time base, error texts and the
// owners that free FFmpeg's objects.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstdint>
#include <memory>
#include <numeric>
#include <string>

#include "pc/sound_card.h"
#include "pc/time.h"

namespace host {

// One display frame is kFramePeriod dot clocks: the stream's time base is exactly that,
// reduced (1796/125875 s, 70.086 Hz).
inline constexpr int64_t kRateGcd = std::gcd(pc::kFramePeriod, pc::kDotClockHz);
inline constexpr AVRational kFrameDuration{int(pc::kFramePeriod / kRateGcd), int(pc::kDotClockHz / kRateGcd)};
inline constexpr AVRational kFrameRate{kFrameDuration.den, kFrameDuration.num};

// Sound frames that cover the first `pictures` display frames.
constexpr int64_t soundFramesFor(int64_t pictures)
{
    return pictures * pc::kFramePeriod * pc::kSoundRate / pc::kDotClockHz;
}

// The errno behind an FFmpeg error code, or 0 for FFmpeg's own codes.
inline int errnoOf(int code) { return code < 0 && code > -4096 ? -code : 0; }

inline std::string ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The FFmpeg objects, each freed by its own call whichever way the recording ends.
template <typename T, void (*release)(T**)>
struct Released {
    void operator()(T* p) const { release(&p); }
};
using CodecContext = std::unique_ptr<AVCodecContext, Released<AVCodecContext, avcodec_free_context>>;
using Frame = std::unique_ptr<AVFrame, Released<AVFrame, av_frame_free>>;
using Packet = std::unique_ptr<AVPacket, Released<AVPacket, av_packet_free>>;
struct OutputRelease {
    void operator()(AVFormatContext* f) const
    {
        if (f->pb) avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputRelease>;

}  // namespace host
