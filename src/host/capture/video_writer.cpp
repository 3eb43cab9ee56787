#include "video_writer.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "video_encoder.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// Beside the program in a build folder, else where the installation put it relative to the
// program. Only these places are tried, never the loader's search path nor the working folder:
// a program whose own place cannot be read takes the configured installed path as it is.
fs::path videoModulePath()
{
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !program.is_absolute()) return fs::path(VEXALINE_INSTALLED_VIDEO_MODULE_PATH);
    const fs::path beside = program.parent_path() / kVideoModuleName;
    if (fs::is_regular_file(beside, ec)) return beside;
    return (program.parent_path() / VEXALINE_INSTALLED_VIDEO_MODULE).lexically_normal();
}

// The module stays loaded for the rest of the process: a recording's threads may run its code
// until the very end.
std::unique_ptr<VideoEncoder> loadEncoder(std::string& error)
{
    const fs::path path = videoModulePath();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        error = "cannot load the video module: " + std::string(why ? why : path.string());
        return nullptr;
    }
    auto* make = reinterpret_cast<MakeVideoEncoder*>(dlsym(module, kMakeVideoEncoder));
    if (!make) {
        error = "the video module " + path.string() + " has no " + kMakeVideoEncoder;
        return nullptr;
    }
    return std::unique_ptr<VideoEncoder>(make());
}

bool noVideo(std::string& error)
{
    error = "no video is open";
    return false;
}

}  // namespace

struct VideoWriter::State {
    std::unique_ptr<VideoEncoder> encoder;
};

VideoWriter::VideoWriter() : state_(std::make_unique<State>()) {}
VideoWriter::~VideoWriter() = default;

bool VideoWriter::open(const std::string& path, int width, int height, std::string& error)
{
    if (!state_->encoder) state_->encoder = loadEncoder(error);
    return state_->encoder && state_->encoder->open(path, width, height, error);
}

bool VideoWriter::addPicture(const pc::Picture& picture, std::string& error)
{
    if (!state_->encoder) return noVideo(error);
    return state_->encoder->addPicture(picture, error);
}

bool VideoWriter::addSound(int64_t firstFrame, std::span<const int16_t> samples, std::string& error)
{
    if (!state_->encoder) return noVideo(error);
    return state_->encoder->addSound(firstFrame, samples, error);
}

void VideoWriter::endSound()
{
    if (state_->encoder) state_->encoder->endSound();
}

void VideoWriter::beginChapter(const std::string& title)
{
    if (state_->encoder) state_->encoder->beginChapter(title);
}

void VideoWriter::endChapter()
{
    if (state_->encoder) state_->encoder->endChapter();
}

bool VideoWriter::finish(std::string& error)
{
    if (!state_->encoder) return noVideo(error);
    return state_->encoder->finish(error);
}

int64_t VideoWriter::pictures() const { return state_->encoder ? state_->encoder->pictures() : 0; }

}  // namespace host
