#pragma once
// The benchmarks that read the show's files run in the folder that holds data/: the working
// directory, or the build folder this program sits in.
#include <filesystem>
#include <system_error>

namespace bench {

// Makes the folder holding data/ the working directory; false when there is none.
inline bool enterDataFolder()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists("data/veriviva.xm", ec)) return true;
    const fs::path build = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
    if (ec || !fs::exists(build / "data/veriviva.xm", ec)) return false;
    fs::current_path(build, ec);
    return !ec;
}

}  // namespace bench
