// The capture program of a build without FFmpeg: it records traces and pictures, never a video.
#include "null_video_writer.h"

namespace host {

std::unique_ptr<VideoWriter> makeVideoWriter()
{
    return std::make_unique<NullVideoWriter>("this build records no video (it has no FFmpeg)");
}

}  // namespace host
