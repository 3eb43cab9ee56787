/*
 * Passes the program's calls on to the machine that is current, held in one file-wide pointer. A
 * MachineBinding sets that pointer and puts the former one back when it ends, so bindings can nest
 * if they end in reverse order. Most calls go through machine(), which throws when nothing is
 * bound; stillWorking and comingPictureSeen accept that case.
 */
#include "bus.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "machine.h"

namespace pc {

namespace {
Machine* current = nullptr;

void vprint(Stream stream, const char* format, va_list args)
{
    va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and the original is left for
    // the real formatting.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size <= 0) return;
    // One byte more than the text for vsnprintf's terminator, which is dropped again before
    // writing.
    std::string text(size_t(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.pop_back();
    current->consoleWrite(stream, text);
}
}  // namespace

MachineBinding::MachineBinding(Machine& machine) : previous_(current) { current = &machine; }
MachineBinding::~MachineBinding() { current = previous_; }

Machine& machine()
{
    if (!current) throw std::logic_error("no machine is bound");
    return *current;
}

uint8_t inp(uint16_t port) { return machine().in8(port); }
void outp(uint16_t port, uint8_t value) { machine().out8(port, value); }
void int86(uint8_t number, Regs& regs) { machine().interrupt(number, regs); }
void copyToLinear(uint32_t address, const void* source, size_t bytes)
{
    machine().copyToLinear(address, source, bytes);
}
void copyToSelector(uint16_t selector, uint32_t offset, const void* source, size_t bytes)
{
    machine().copyToSelector(selector, offset, source, bytes);
}
void copyFromSelector(uint16_t selector, uint32_t offset, void* target, size_t bytes)
{
    machine().copyFromSelector(selector, offset, target, bytes);
}
void announceScene(std::string_view name) { machine().announceScene(name); }

void stillWorking()
{
    // A loader run on its own, as in a test, has no machine to tell.
    if (current) current->host().working(*current);
}

bool comingPictureSeen()
{
    // Drawing run on its own, as in a test, is always looked at.
    return !current || current->comingPictureSeen();
}

void printOut(const char* format, ...)
{
    // Called only for its check: vprint uses `current` directly, so an unbound machine must throw
    // here first.
    machine();
    va_list args;
    va_start(args, format);
    vprint(Stream::Out, format, args);
    va_end(args);
}

void printErr(const char* format, ...)
{
    machine();
    va_list args;
    va_start(args, format);
    vprint(Stream::Err, format, args);
    va_end(args);
}

void atExit(void (*handler)()) { machine().atExit(handler); }
void exitProgram(int status) { machine().terminate(status); }

}  // namespace pc
