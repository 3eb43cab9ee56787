// The capture program under node records traces and pictures; video needs the FFmpeg
// libraries, which this build does not have.
#include "host/capture/video_writer.h"

namespace host {

struct VideoWriter::State {};

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

bool VideoWriter::open(const std::string&, int, int, std::string& error)
{
    error = "this build records no video (it has no FFmpeg)";
    return false;
}
bool VideoWriter::addPicture(const pc::Picture&, std::string& error)
{
    error = "no video";
    return false;
}
bool VideoWriter::addSound(int64_t, std::span<const int16_t>, std::string& error)
{
    error = "no video";
    return false;
}
void VideoWriter::endSound() {}
void VideoWriter::beginChapter(const std::string&) {}
void VideoWriter::endChapter() {}
bool VideoWriter::finish(std::string& error)
{
    error = "no video";
    return false;
}
int64_t VideoWriter::pictures() const { return 0; }
int VideoWriter::failedErrno() const { return 0; }

}  // namespace host
