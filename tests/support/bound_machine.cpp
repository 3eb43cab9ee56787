/*
 * Builds the host first, then the machine on it, then the binding.
 */
#include "bound_machine.h"

#include <utility>

namespace testing_support {

BoundMachine::BoundMachine(pc::MachineConfig config) : machine(host, std::move(config)), binding(machine)
{
    host.forwardConsole = false;
}

}  // namespace testing_support
