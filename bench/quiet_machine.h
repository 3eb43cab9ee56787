#pragma once
// A fresh machine on a headless host that keeps console text to itself, bound for the
// benchmark that builds it.
#include <utility>

#include "host/headless_host.h"
#include "pc/bus.h"
#include "pc/machine.h"

namespace bench {

struct QuietMachine {
    explicit QuietMachine(pc::MachineConfig config = {}) : machine(headless, std::move(config))
    {
        headless.forwardConsole = false;
    }
    host::HeadlessHost headless;
    pc::Machine machine;
    pc::MachineBinding binding{machine};
};

}  // namespace bench
