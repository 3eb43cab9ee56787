#pragma once
// The benchmarks that read the show's files take the folder that holds data/ as the machine's
// drive: the working directory, or the build folder this program sits in.
#include <filesystem>
#include <system_error>

namespace bench {

// The folder holding the generated data/, or empty when there is none.
inline std::filesystem::path dataRoot()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (!ec && fs::exists(here / "data/veriviva.xm", ec)) return here;
    const fs::path build = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
    if (!ec && fs::exists(build / "data/veriviva.xm", ec)) return build;
    return {};
}

inline bool haveDataFolder() { return !dataRoot().empty(); }

}  // namespace bench
