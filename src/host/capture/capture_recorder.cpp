#include "capture_recorder.h"

namespace host {

std::atomic<std::FILE*> openTrace{nullptr};
std::atomic<int64_t> framesSoFar{0};
std::atomic<bool> videoOpen{false};

// What a viewer of the video sees as chapter names; the trace keeps the show's own.
std::string chapterTitle(const std::string& scene)
{
    static const std::pair<const char*, const char*> kTitles[] = {
        {"intro", "Intro"},       {"logo", "Logo"},         {"spline1", "Flight 1"},   {"wormhole", "Wormhole"},
        {"credits", "Credits"},   {"spline2", "Flight 2"},  {"plasma", "Plasma"},      {"spline3", "Flight 3"},
        {"blobs", "Twin blobs"},  {"dragon", "Dragon"},     {"spline4", "Flight 4"},
    };
    for (const auto& [name, title] : kTitles)
        if (scene == name) return title;
    return scene;
}

}  // namespace host
