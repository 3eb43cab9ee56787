#include "host/common/show_length.h"

#include <algorithm>
#include <fstream>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>

#include "pc/dos_files.h"
#include "render3d/spline_flight.h"
#include "show/scenes.h"

namespace host {

namespace {

// The point count a path file begins with. Only a regular file is opened, and only its first
// bytes read: a FIFO or a device in its place is the show's to report, not this estimate's.
std::optional<int32_t> pathPoints(const std::filesystem::path& driveRoot, const char* dosName)
{
    const auto file = pc::resolveDosPath(driveRoot, dosName);
    std::error_code ec;
    if (!file || !std::filesystem::is_regular_file(*file, ec)) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    char head[32] = {};
    in.read(head, sizeof head - 1);
    std::istringstream text(std::string(head, size_t(in.gcount())));
    int32_t points = 0;
    if (!(text >> points)) return std::nullopt;
    return points;
}

}  // namespace

std::vector<int64_t> sceneLengths(const std::filesystem::path& driveRoot)
{
    std::vector<int64_t> lengths;
    for (const show::Scene& scene : show::scenes()) {
        int64_t frames = scene.frames;
        if (scene.flight)
            if (const auto points = pathPoints(driveRoot, show::flightPath(scene)))
                frames = render3d::flightFrames(*points);
        lengths.push_back(frames);
    }
    return lengths;
}

int64_t ShowLength::frames() const
{
    if (lengths_.empty()) return 0;
    const int64_t rest = std::accumulate(lengths_.begin() + int64_t(current_), lengths_.end(), int64_t(0));
    // The show ends before its last scene's final frame is scanned out.
    return framesBefore_ + std::max<int64_t>(rest - 1, 0);
}

void ShowLength::sceneBegins(std::string_view id, int64_t frame)
{
    for (size_t i = current_; i < lengths_.size(); ++i) {
        if (show::scenes()[i].id != id) continue;
        current_ = i;
        framesBefore_ = frame - 1;
        return;
    }
}

}  // namespace host
