#pragma once
// A fresh machine on a headless host that keeps console text to itself, bound for the
// benchmark that builds it.
#include <utility>

#include "data_folder.h"
#include "host/common/headless_host.h"
#include "pc/bus.h"
#include "pc/machine.h"

namespace bench {

struct QuietMachine {
    explicit QuietMachine(pc::MachineConfig config = {}) : machine(headless, withDrive(std::move(config)))
    {
        headless.forwardConsole = false;
    }
    static pc::MachineConfig withDrive(pc::MachineConfig config)
    {
        if (config.driveRoot.empty()) config.driveRoot = dataRoot();
        return config;
    }
    host::HeadlessHost headless;
    pc::Machine machine;
    pc::MachineBinding binding{machine};
};

}  // namespace bench
