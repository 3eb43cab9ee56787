#pragma once
// How the program reaches the machine it runs on: port I/O, software interrupts, block
// copies into linear memory, the C runtime's console and exit. One machine is current at a
// time; hosts and tests bind it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "registers.h"

namespace pc {

class Machine;

// Makes `machine` the one these calls reach, for the binding's lifetime.
class MachineBinding {
public:
    explicit MachineBinding(Machine& machine);
    ~MachineBinding();
    MachineBinding(const MachineBinding&) = delete;
    MachineBinding& operator=(const MachineBinding&) = delete;

private:
    Machine* previous_;
};

Machine& machine();

uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
void int86(uint8_t number, Regs& regs);
// The one way the program copies a block into linear memory (video memory included).
void copyToLinear(uint32_t address, const void* source, size_t bytes);
// Block copies between the program's data and the segment a selector names (a DOS memory
// block from DPMI), as movedata does them.
void copyToSelector(uint16_t selector, uint32_t offset, const void* source, size_t bytes);
void copyFromSelector(uint16_t selector, uint32_t offset, void* target, size_t bytes);
void announceScene(std::string_view name);
// Said now and then in a long stretch of work between two frames: the host may let the world
// outside run (see Host::working). Costs no virtual time.
void stillWorking();
// Whether the picture the program is about to draw will be seen: no while the host runs ahead to
// a point far beyond it. Only the drawing may then be left out; whatever of the frame lasts (its
// state, its copy to the display, every other machine call) must still happen.
bool comingPictureSeen();

// Formatted console output, as printf and fprintf(stderr, ...) would give it.
void printOut(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printErr(const char* format, ...) __attribute__((format(printf, 1, 2)));

void atExit(void (*handler)());
[[noreturn]] void exitProgram(int status);

}  // namespace pc
