#pragma once
// What every fuzz target shares: a machine to run the show's readers on, and the input written
// to a file, since the readers take file names.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "host/common/headless_host.h"
#include "pc/bus.h"
#include "pc/machine.h"

namespace fuzz {

inline pc::Machine& machine()
{
    static host::HeadlessHost headless = [] {
        host::HeadlessHost h;
        h.forwardConsole = false;
        return h;
    }();
    static pc::Machine m(headless);
    static pc::MachineBinding binding(m);
    headless.out.clear();
    return m;
}

// The input as a file of its own, named for this process so that parallel runs do not meet.
inline std::string writeInput(const uint8_t* data, size_t size, const char* extension)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vexaline-fuzz-" + std::to_string(getpid()) + extension)).string();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

// Runs a reader; its ending the program with a message is one of the outcomes the reader
// is allowed.
template <typename Reader>
void survive(Reader&& reader)
{
    machine();
    try {
        reader();
    } catch (const pc::ProgramExit&) {
    }
}

}  // namespace fuzz
