#include "ffmpeg_video_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>

#include "video_writer.h"

namespace host {

namespace {

// What a file may hold beside its packets, in the worst case: per packet its block or sample
// entries, and once the header, the index, the chapters and the tags. A file-size limit
// leaves this much room so that the file can still be closed.
constexpr int64_t kPacketOverhead = 48;
constexpr int64_t kClosingRoom = 256 * 1024;

// FFmpeg takes a name as a URL ("pipe:1.mkv" is standard output, "a:b.mkv" a protocol): a
// name is always a file here, relative to the working folder, so it goes as file: and its
// absolute path.
std::string fileUrl(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return "file:" + (ec ? path : absolute.string());
}

// MP4 goes back to write its index; Matroska can do without. A name not made yet will be a
// plain file.
bool canSeekIn(const std::string& path)
{
    struct stat s {};
    if (stat(path.c_str(), &s) != 0 || S_ISREG(s.st_mode) || S_ISBLK(s.st_mode)) return true;
    if (!S_ISCHR(s.st_mode)) return false;  // a FIFO or a socket
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return true;  // the opening proper says why
    const bool seeks = lseek(fd, 0, SEEK_CUR) >= 0;
    ::close(fd);
    return seeks;
}

bool endsWith(std::string_view s, std::string_view tail)
{
    if (s.size() < tail.size()) return false;
    return std::equal(tail.begin(), tail.end(), s.end() - long(tail.size()),
                      [](char a, char b) { return std::tolower(uint8_t(b)) == a; });
}

// x264 says only "Generic error in an external library" when the process may start no more
// threads: an encoder of the same size that opens on the calling thread alone tells that case
// from the others.
bool threadsRefused(const AVCodec* h264, int width, int height)
{
    const CodecContext single(avcodec_alloc_context3(h264));
    if (!single) return false;
    single->width = width;
    single->height = height;
    single->pix_fmt = AV_PIX_FMT_YUV420P;
    single->time_base = kFrameDuration;
    single->thread_count = 1;
    av_opt_set(single->priv_data, "preset", "superfast", 0);
    return avcodec_open2(single.get(), h264, nullptr) >= 0;
}

bool refuse(std::string reason, std::string& why)
{
    why = std::move(reason);
    return false;
}

}  // namespace

bool FfmpegVideoFile::prepare(const std::string& path, int width, int height, std::string& why)
{
    av_log_set_level(AV_LOG_ERROR);
    const int64_t blocks = int64_t((width + 15) / 16) * int64_t((height + 15) / 16);
    if (width < 16 || height < 16 || width % 2 || height % 2 || width > VideoWriter::kMaxSide ||
        height > VideoWriter::kMaxSide || blocks > VideoWriter::kMaxMacroblocks)
        return refuse("the video size must be even, from 16x16 to " + std::to_string(VideoWriter::kMaxSide) +
                          " on a side and " + std::to_string(VideoWriter::kMaxMacroblocks) +
                          " blocks of 16x16 (e.g. 4096x3072 or 7680x4320)",
                      why);
    name_ = path;
    matroska_ = endsWith(path, ".mkv");
    if (!matroska_ && !endsWith(path, ".mp4")) return refuse("a video file name ends in .mkv or .mp4: " + path, why);

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) return refuse("this FFmpeg has no libx264 H.264 encoder", why);
    // FLAC keeps the music as mixed; MP4 players expect AAC.
    const AVCodec* music = avcodec_find_encoder(matroska_ ? AV_CODEC_ID_FLAC : AV_CODEC_ID_AAC);
    if (!music) return refuse(std::string("this FFmpeg has no ") + (matroska_ ? "FLAC" : "AAC") + " encoder", why);

    // The muxer opens the file again by this name (MP4 to move its index to the front).
    url_ = fileUrl(path);
    AVFormatContext* output = nullptr;
    const int got = avformat_alloc_output_context2(&output, nullptr, matroska_ ? "matroska" : "mp4", url_.c_str());
    format_.reset(output);
    if (got < 0 || !format_) return refuse("cannot make a video file: " + ffmpegError(got), why);
    globalHeader_ = format_->oformat->flags & AVFMT_GLOBALHEADER;
    width_ = width;
    height_ = height;
    if (!openVideoEncoder(h264, width, height, why) || !openSoundEncoder(music, why)) return false;

    videoStream_ = avformat_new_stream(format_.get(), nullptr);
    soundStream_ = avformat_new_stream(format_.get(), nullptr);
    if (!videoStream_ || !soundStream_) throw std::bad_alloc();
    avcodec_parameters_from_context(videoStream_->codecpar, video_.get());
    avcodec_parameters_from_context(soundStream_->codecpar, sound_.get());
    videoStream_->time_base = kFrameDuration;
    videoStream_->avg_frame_rate = kFrameRate;
    videoStream_->r_frame_rate = kFrameRate;
    soundStream_->time_base = {1, pc::kSoundRate};

    soundFrame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!soundFrame_ || !packet_) throw std::bad_alloc();
    soundFrame_->format = sound_->sample_fmt;
    soundFrame_->sample_rate = pc::kSoundRate;
    soundFrame_->nb_samples = soundBlockFrames_;
    av_channel_layout_copy(&soundFrame_->ch_layout, &sound_->ch_layout);
    if (av_frame_get_buffer(soundFrame_.get(), 0) < 0) throw std::bad_alloc();
    return true;
}

bool FfmpegVideoFile::openVideoEncoder(const AVCodec* h264, int width, int height, std::string& why)
{
    video_.reset(avcodec_alloc_context3(h264));
    if (!video_) throw std::bad_alloc();
    video_->width = width;
    video_->height = height;
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    video_->time_base = kFrameDuration;
    video_->framerate = kFrameRate;
    video_->gop_size = 140;  // a key frame every two seconds, for seeking
    // Each of the encoder's threads holds frames of its own. As many as the processor has up to
    // 24 frames of 1440x1080; larger frames get fewer threads (at least 4, for speed), so that
    // memory stays within a few frames' worth of the default size's, not of every core's.
    constexpr int64_t kDefaultFrameBytes = int64_t(1440) * 1080 * 3 / 2;
    const int64_t frameBytes = int64_t(width) * height * 3 / 2;
    const int allowed = int(std::clamp<int64_t>(kDefaultFrameBytes * 24 / frameBytes, 4, 24));
    const int automatic = int(std::max(1u, std::thread::hardware_concurrency())) * 3 / 2;
    video_->thread_count = automatic <= allowed ? 0 : allowed;  // 0: the encoder's own choice
    video_->color_range = AVCOL_RANGE_MPEG;
    video_->colorspace = AVCOL_SPC_BT709;
    video_->color_primaries = AVCOL_PRI_BT709;
    video_->color_trc = AVCOL_TRC_BT709;
    if (globalHeader_) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // superfast: four times real time at 1440x1080 on a desktop processor; slower presets
    // save a tenth of the size for two and a half times the time.
    av_opt_set(video_->priv_data, "preset", "superfast", 0);
    av_opt_set(video_->priv_data, "crf", "20", 0);
    if (const int got = avcodec_open2(video_.get(), h264, nullptr); got < 0)
        return refuse(threadsRefused(h264, width, height)
                          ? std::string("cannot start the H.264 encoder's threads: ") + std::strerror(EAGAIN)
                          : "cannot start the H.264 encoder: " + ffmpegError(got),
                      why);
    return true;
}

bool FfmpegVideoFile::openSoundEncoder(const AVCodec* music, std::string& why)
{
    sound_.reset(avcodec_alloc_context3(music));
    if (!sound_) throw std::bad_alloc();
    sound_->sample_rate = pc::kSoundRate;
    sound_->sample_fmt = matroska_ ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&sound_->ch_layout, 2);
    sound_->time_base = {1, pc::kSoundRate};
    if (!matroska_) sound_->bit_rate = 192000;
    if (globalHeader_) sound_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int got = avcodec_open2(sound_.get(), music, nullptr); got < 0)
        return refuse("cannot start the sound encoder: " + ffmpegError(got), why);
    if (sound_->frame_size > 0) soundBlockFrames_ = sound_->frame_size;
    return true;
}

Frame FfmpegVideoFile::newPictureFrame() const
{
    Frame owned(av_frame_alloc());
    AVFrame* picture = owned.get();
    if (!picture) throw std::bad_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width_;
    picture->height = height_;
    picture->color_range = AVCOL_RANGE_MPEG;
    picture->colorspace = AVCOL_SPC_BT709;
    if (av_frame_get_buffer(picture, 0) < 0) throw std::bad_alloc();
    return owned;
}

bool FfmpegVideoFile::start(std::string& why)
{
    if (!matroska_ && !canSeekIn(name_))
        return refuse("cannot write " + name_ +
                          ": an .mp4 video needs a file it can seek in, not a pipe, FIFO or terminal (an .mkv video "
                          "does not)",
                      why);
    if (const int got = avio_open(&format_->pb, url_.c_str(), AVIO_FLAG_WRITE); got < 0)
        return refuse("cannot write " + name_ + ": " + ffmpegError(got), why);
    AVDictionary* options = nullptr;
    if (!matroska_) av_dict_set(&options, "movflags", "+faststart", 0);
    const int got = avformat_write_header(format_.get(), &options);
    av_dict_free(&options);
    if (got < 0) return refuse("cannot write " + name_ + ": " + ffmpegError(got), why);
    fileBytes_ = avio_tell(format_->pb);
    if (struct rlimit limit{}; getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        fileLimit_ = int64_t(std::min<rlim_t>(limit.rlim_cur, INT64_MAX));
    return true;
}

bool FfmpegVideoFile::encodePicture(AVFrame* picture, int64_t pts)
{
    picture->pts = pts;
    return encode(video_.get(), videoStream_, picture);
}

bool FfmpegVideoFile::encodeSound(int64_t firstFrame, std::span<const int16_t> samples)
{
    if (av_frame_make_writable(soundFrame_.get()) < 0) return failure_.fail("out of memory", ENOMEM);
    const int64_t n = int64_t(samples.size() / 2);
    soundFrame_->nb_samples = int(n);
    const int16_t* in = samples.data();
    if (sound_->sample_fmt == AV_SAMPLE_FMT_FLTP) {
        auto* left = reinterpret_cast<float*>(soundFrame_->data[0]);
        auto* right = reinterpret_cast<float*>(soundFrame_->data[1]);
        for (int64_t i = 0; i < n; ++i) {
            left[i] = float(in[2 * i]) / 32768.0f;
            right[i] = float(in[2 * i + 1]) / 32768.0f;
        }
    } else {
        std::memcpy(soundFrame_->data[0], in, size_t(n) * 4);
    }
    soundFrame_->pts = firstFrame;
    return encode(sound_.get(), soundStream_, soundFrame_.get());
}

bool FfmpegVideoFile::flush()
{
    return encode(sound_.get(), soundStream_, nullptr) && encode(video_.get(), videoStream_, nullptr);
}

bool FfmpegVideoFile::encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
{
    const int sent = avcodec_send_frame(codec, frame);
    if (sent < 0) return failure_.fail("encoding failed: " + ffmpegError(sent), errnoOf(sent));
    return drain(codec, stream);
}

// Hands what the encoder has ready to the file.
bool FfmpegVideoFile::drain(AVCodecContext* codec, AVStream* stream)
{
    for (;;) {
        const int got = avcodec_receive_packet(codec, packet_.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return failure_.fail("encoding failed: " + ffmpegError(got), errnoOf(got));
        av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        fileBytes_ += packet_->size + kPacketOverhead;
        if (fileBytes_ + kClosingRoom > fileLimit_) {
            av_packet_unref(packet_.get());
            closable_ = true;
            return failure_.fail("cannot write " + name_ + ": " + std::strerror(EFBIG), EFBIG);
        }
        const int wrote = av_interleaved_write_frame(format_.get(), packet_.get());
        if (wrote < 0) return failure_.fail("cannot write " + name_ + ": " + ffmpegError(wrote), errnoOf(wrote));
    }
}

bool FfmpegVideoFile::addChapter(int64_t start, int64_t end, const std::string& title)
{
    if (!matroska_) return true;
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    auto* grown =
        static_cast<AVChapter**>(av_realloc_array(format_->chapters, format_->nb_chapters + 1, sizeof(AVChapter*)));
    if (!chapter || !grown) {
        av_free(chapter);
        if (grown) format_->chapters = grown;
        return failure_.fail("out of memory", ENOMEM);
    }
    format_->chapters = grown;
    chapter->id = int64_t(format_->nb_chapters) + 1;
    chapter->time_base = kFrameDuration;
    chapter->start = start;
    chapter->end = end;
    av_dict_set(&chapter->metadata, "title", title.c_str(), 0);
    format_->chapters[format_->nb_chapters++] = chapter;
    return true;
}

bool FfmpegVideoFile::close()
{
    if (const int wrote = av_write_trailer(format_.get()); wrote < 0)
        return failure_.fail("cannot write " + name_ + ": " + ffmpegError(wrote), errnoOf(wrote));
    if (const int closed = avio_closep(&format_->pb); closed < 0)
        return failure_.fail("cannot write " + name_ + ": " + ffmpegError(closed), errnoOf(closed));
    return true;
}

}  // namespace host
