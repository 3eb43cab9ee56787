// The capture program of a build without FFmpeg: it records traces and pictures, never a video.
#include "null_video_writer.h"

namespace host {

bool buildRecordsVideo() { return false; }

std::unique_ptr<VideoWriter> makeVideoWriter() { return std::make_unique<NullVideoWriter>(kNoVideoInThisBuild); }

}  // namespace host
