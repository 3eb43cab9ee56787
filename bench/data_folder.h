#pragma once
// The benchmarks that read the show's files take the build folder, which holds the generated
// data/, as the machine's drive.
#include <filesystem>
#include <system_error>

namespace bench {

// The folder holding the generated data/, or empty when it has not been made.
inline std::filesystem::path dataRoot()
{
    const std::filesystem::path data = VEXALINE_DATA;
    std::error_code ec;
    if (!std::filesystem::exists(data / "veriviva.xm", ec)) return {};
    return data.parent_path();
}

inline bool haveDataFolder() { return !dataRoot().empty(); }

}  // namespace bench
