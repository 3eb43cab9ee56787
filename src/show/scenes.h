#pragma once
// The show's scenes in the order it plays them, each with what is known of it before it runs:
// its name in the trace, its chapter title, the data files it reads and, where it has one, its
// fixed length. The timeline plays this table; the capture's chapters and progress, the tests
// and the benchmarks read it. Where a scene first appears on screen is not here: that depends
// on how long the scenes before it took.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace show {

struct Scene {
    // Its name in the trace's scene column.
    std::string_view id;
    // The chapter a video shows for it.
    std::string_view title;
    // The data files it reads, as the show names them on its drive. A name without an extension
    // is a texture: its picture NAME.raw and its palette NAME.pal. A flight's are its object, its
    // texture and its path, in that order.
    std::vector<const char*> files;
    // The display frames it lasts when no key ends it; 0 where that depends on its data (a
    // flight's, on its path) or on timing (the intro's, on how long the tables take).
    int32_t frames = 0;
    bool flight = false;
    // The palette goes black just before it begins.
    bool blackOutBefore = false;
    // Plays it to its end.
    void (*play)(const Scene&) = nullptr;
    // Puts its state back as it is at program start, for the next run in the same process (a
    // seek, a test); nullptr where it keeps none.
    void (*reset)() = nullptr;
};

// Every scene, in the show's order.
std::span<const Scene> scenes();
// The scene named `id` in the trace, or nullptr.
const Scene* findScene(std::string_view id);
// The files a scene reads, by their names in data/ ("blob.x", "wormhole.raw", "wormhole.pal").
std::vector<std::string> dataFileNames(const Scene& scene);
// Every file the show reads, by its name in data/, each once: the scenes' in their order, then
// the music.
std::vector<std::string> showDataFileNames();
// A flight's files.
inline const char* flightObject(const Scene& scene) { return scene.files.at(0); }
inline const char* flightTexture(const Scene& scene) { return scene.files.at(1); }
inline const char* flightPath(const Scene& scene) { return scene.files.at(2); }

}  // namespace show
