#pragma once
// A machine to run show code on, in-process.
#include "host/common/headless_host.h"
#include "pc/bus.h"
#include "pc/machine.h"

namespace testing_support {

// A fresh machine on a silent headless host, bound for the object's lifetime.
struct BoundMachine {
    explicit BoundMachine(pc::MachineConfig config = {});
    host::HeadlessHost host;
    pc::Machine machine;
    pc::MachineBinding binding;
};

}  // namespace testing_support
