#pragma once
// Files for the tests that run the real programs in scratch folders.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A whole file as bytes; empty when it cannot be read.
std::string slurp(const std::filesystem::path& path);

// Copies the files of a data folder (not its hidden ones) into `to`, less the names given.
void copyDataFolder(const std::filesystem::path& from, const std::filesystem::path& to,
                    const std::vector<std::string>& without = {});

// One line of a frame trace (frame,time_us,mode,scene,picture_fnv1a64,border).
struct TraceLine {
    int64_t frame = 0;  // its place in the trace, from 1
    std::string scene, hash;
    std::string text;       // the whole line
    bool complete = false;  // it has every field
};
// The lines of a trace after its heading, each in its place even when it does not parse.
std::vector<TraceLine> readTrace(const std::filesystem::path& path);

// The display frames of the generated data's whole show, as the digest at `digest`
// (tests/whole_show_digest.txt) records them: the last frame of its last scene.
int64_t digestedShowFrames(const std::filesystem::path& digest);

}  // namespace testing_support
