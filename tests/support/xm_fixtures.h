#pragma once
// Small XM modules for tests, and a machine to run things on.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "host/headless_host.h"
#include "pc/bus.h"
#include "pc/machine.h"
#include "xm_writer.h"

namespace testing_support {

// Two channels, speed 6, BPM 125 (one tick = 20 ms), one pattern of `rows` rows with a short
// looped square wave on channel 0 at row 0, and W effects on channel 1 at the given rows.
struct SyncAt {
    int row;
    uint8_t param;
};
xm::Module smallModule(int rows, const std::vector<SyncAt>& syncs);

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A fresh machine on a silent headless host, bound for the object's lifetime.
struct BoundMachine {
    explicit BoundMachine(pc::MachineConfig config = {});
    host::HeadlessHost host;
    pc::Machine machine;
    pc::MachineBinding binding;
};

// A scratch folder, removed at the end.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    std::filesystem::path path;
};

}  // namespace testing_support
