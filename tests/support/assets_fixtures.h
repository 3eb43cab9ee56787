#pragma once
// Helpers for the asset reader tests: small files in a scratch folder that a machine takes as
// its drive's root (so the readers' DOS names find them), the generated data/ folder, and a way
// to run a reader that may end the program.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "support/bound_machine.h"
#include "support/scratch_dir.h"

namespace testing_support {

// A scratch folder with a data/ folder inside.
struct AssetsDir {
    AssetsDir();
    // A machine whose drive is this folder.
    pc::MachineConfig config() const;
    // Writes `content` to data/<name> (a host name, slashes only).
    std::filesystem::path write(std::string_view name, std::string_view content) const;
    std::filesystem::path write(std::string_view name, const std::vector<uint8_t>& content) const;

    ScratchDir scratch;
};

// The generator's data/ folder: $VEXALINE_DATA_DIR, else the build's. Empty when it does not
// hold the music.
std::filesystem::path generatedDataDir();
// A machine whose drive holds the generator's data/ (no files when there is none).
pc::MachineConfig generatedDataConfig();

std::vector<uint8_t> readBytes(const std::filesystem::path& path);

// What happened when a reader ran: whether it ended the program, with which status, and the
// console text it wrote to standard output and standard error.
struct RunResult {
    bool exited = false;
    int status = 0;
    std::string out, err;
};
RunResult runReader(BoundMachine& b, const std::function<void()>& reader);

// A text of nine header lines, as the reader skips them before a mesh's vertex count.
std::string meshHeader();

}  // namespace testing_support
