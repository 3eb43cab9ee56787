/*
 * Routes the program's port, interrupt, copy and console calls to the modelled devices and moves
 * the virtual clock as they require. Every move goes through advanceTo, which plays timer, device
 * and display events in order of time up to the target. While a handler runs, inInterrupt_ keeps
 * the clock still and leaves the record of status polling untouched. Each scan-out hands control
 * to the host, which may end the program; that leaves the machine as a ProgramExit exception once
 * the exit handlers have run.
 */
#include "machine.h"

#include <algorithm>
#include <cstring>

#include "ports.h"

namespace pc {

namespace {
constexpr Time kKeyTestCost = fromMicroseconds(1000);
}  // namespace

// The parameter is moved from, so the devices are sized from config_; this relies on config_ being
// declared before memory_ and dpmi_.
Machine::Machine(Host& host, MachineConfig config)
    : host_(host), config_(std::move(config)), memory_(config_.videoMemoryBytes),
      dpmi_(config_.freeDosParagraphs, config_.mapsPhysicalMemory)
{
    bios_.setMode(0x03, memory_, dac_, attributes_);
}

// --- the bus --------------------------------------------------------------------------------

uint8_t Machine::inputStatus() const { return inRetrace(now_) ? kRetraceBit : 0x00; }

uint8_t Machine::in8(uint16_t port)
{
    if (port == kInputStatus1) {
        // Reading this port also resets the attribute controller's index/data flip-flop, at
        // interrupt time too.
        attributes_.resetFlipFlop();
        uint8_t status = inputStatus();
        if (!inInterrupt_) {
            // A loop waiting for retrace reads 00h, then would read 00h again; the second read
            // jumps to the edge and returns the retrace bit set.
            if (lastWasStatusRead_ && status == lastStatus_) {
                advanceTo(nextRetraceEdge(now_));
                status = inputStatus();
            }
            lastWasStatusRead_ = true;
            lastStatus_ = status;
        }
        return status;
    }
    // Any other call from the main flow breaks the run of status reads, so the next status read
    // returns at once without moving the clock.
    if (!inInterrupt_) mainFlowCall();
    if (port == kDacData) return dac_.readData();
    return 0xFF;  // nothing answers on other ports
}

void Machine::out8(uint16_t port, uint8_t value)
{
    if (!inInterrupt_) mainFlowCall();
    switch (port) {
    case kDacReadIndex: dac_.setReadIndex(value); break;
    case kDacWriteIndex: dac_.setWriteIndex(value); break;
    case kDacData: dac_.writeData(value); break;
    case kAttributeController: attributes_.write(value); break;
    default: break;
    }
}

void Machine::interrupt(uint8_t number, Regs& regs)
{
    if (!inInterrupt_) mainFlowCall();
    switch (number) {
    case 0x10: bios_.interrupt(regs, memory_, dac_, attributes_); break;
    case 0x21: dosInterrupt(regs); break;
    case 0x31: dpmi_.interrupt(regs, *this); break;
    default: regs.carry = true; break;
    }
}

// Reached through interrupt() and the DPMI host, where the main-flow call is already noted, so it
// is not noted again here.
void Machine::realModeInterrupt(uint8_t number, Regs& regs)
{
    switch (number) {
    case 0x10:
        if (regs.ah() == 0x4F)
            vbe_.interrupt(regs, memory_, bios_, dac_, attributes_);
        else
            bios_.interrupt(regs, memory_, dac_, attributes_);
        break;
    case 0x21: dosInterrupt(regs); break;
    // Unlike interrupt(), an unknown number leaves carry as the caller set it.
    default: break;  // the vector points at an IRET
    }
}

void Machine::copyToLinear(uint32_t address, const void* source, size_t bytes)
{
    if (!inInterrupt_) mainFlowCall();
    uint8_t* target = memory_.at(address, bytes);
    const bool wholeFrame = address == kVgaWindow && bytes >= kVgaFrameBytes && bios_.mode() == 0x13;
    // The wait comes before the copy, so the display scans out the earlier picture before it is
    // overwritten.
    if (wholeFrame && framePending_ && !config_.unthrottled && !inInterrupt_) advanceTo(nextRetraceStart(now_));
    std::memcpy(target, source, bytes);
    // Set after the wait, because the scan-out during it clears the flag.
    if (wholeFrame) framePending_ = true;
}

void Machine::copyToSelector(uint16_t selector, uint32_t offset, const void* source, size_t bytes)
{
    if (!inInterrupt_) mainFlowCall();
    // A bad selector or range throws while the address is worked out, before a byte is copied.
    std::memcpy(memory_.at(dpmi_.linearAddress(selector, offset, bytes), bytes), source, bytes);
}

void Machine::copyFromSelector(uint16_t selector, uint32_t offset, void* target, size_t bytes)
{
    if (!inInterrupt_) mainFlowCall();
    std::memcpy(target, memory_.at(dpmi_.linearAddress(selector, offset, bytes), bytes), bytes);
}

// --- DOS ------------------------------------------------------------------------------------

bool Machine::keyWaiting() { return pendingScanCode_ >= 0 || !keyboard_.empty(); }

Key Machine::readKey()
{
    while (keyboard_.empty()) {
        if (!host_.canSupplyKeys()) throw WaitsForeverForKey{};
        // Each turn lets a frame go by, and with it the host's pace(), where input can be handed
        // over. If the host ends the program there, the exception leaves this loop.
        advanceTo(nextRetraceStart(now_));
    }
    return keyboard_.pop();
}

void Machine::dosInterrupt(Regs& regs)
{
    switch (regs.ah()) {
    case 0x0B:  // is a character waiting? AL = FFh yes, 00h no; the key stays unread
        if (!inInterrupt_ && !config_.unthrottled) advanceBy(kKeyTestCost);
        regs.setAl(keyWaiting() ? 0xFF : 0x00);
        break;
    case 0x08:  // read one character without echo; an extended key comes as 0, then its scan code
        if (pendingScanCode_ >= 0) {
            regs.setAl(uint8_t(pendingScanCode_));
            pendingScanCode_ = -1;
        } else {
            const Key key = readKey();
            // The up arrow (scan code 48h) reads as 0 now and 48h on the next call; until then the
            // key test answers yes even with an empty buffer.
            if (key.ascii == 0) pendingScanCode_ = key.scan;
            regs.setAl(key.ascii);
        }
        break;
    default: regs.carry = true; break;
    }
}

void Machine::consoleWrite(Stream stream, std::string_view text)
{
    if (!inInterrupt_) mainFlowCall();
    bios_.teletype(text, memory_);
    host_.console(stream, text);
}

// --- program end ----------------------------------------------------------------------------

void Machine::atExit(std::function<void()> handler) { exitHandlers_.push_back(std::move(handler)); }

Machine::HookId Machine::addShutdownHook(std::function<void()> hook)
{
    shutdownHooks_.emplace_back(nextHook_, std::move(hook));
    return nextHook_++;
}

void Machine::removeShutdownHook(HookId id)
{
    std::erase_if(shutdownHooks_, [id](const auto& h) { return h.first == id; });
}

void Machine::programReturned()
{
    // A terminate() from within a hook or handler finds the flag set and goes straight to its
    // throw, without starting the handlers a second time.
    if (exiting_) return;
    exiting_ = true;
    while (!shutdownHooks_.empty()) {
        // Each entry is taken off the list before it runs, so it runs once and may itself change
        // the list: a handler it registers is run next.
        auto hook = std::move(shutdownHooks_.back().second);
        shutdownHooks_.pop_back();
        hook();
    }
    // Like the C runtime: handlers run in the reverse order of their registration.
    while (!exitHandlers_.empty()) {
        auto handler = std::move(exitHandlers_.back());
        exitHandlers_.pop_back();
        handler();
    }
}

void Machine::terminate(int status)
{
    // The handlers run before the throw, while the program's stack is still intact.
    programReturned();
    throw ProgramExit{status};
}

// --- time -----------------------------------------------------------------------------------

void Machine::attach(TimedDevice* device) { devices_.push_back(device); }

void Machine::detach(TimedDevice* device) { std::erase(devices_, device); }

void Machine::runInterrupt(const std::function<void()>& handler)
{
    inInterrupt_ = true;
    handler();
    inInterrupt_ = false;
}

void Machine::advanceTo(Time target)
{
    // Returning at once here is what keeps calls made by interrupt handlers from moving the clock.
    if (inInterrupt_ || target <= now_) return;
    for (;;) {
        // Interrupts due at an instant run before the scan-out at that instant.
        Time next = (framesScanned_ + 1) * kFramePeriod;
        enum { ScanOut, Timer, Device } kind = ScanOut;
        TimedDevice* device = nullptr;
        if (timer_.running() && timer_.nextFire() <= next) {
            next = timer_.nextFire();
            kind = Timer;
        }
        for (TimedDevice* d : devices_) {
            const Time t = d->nextEvent();
            // On a tie the timer goes before a device and a device before the scan-out; among
            // devices due together the one attached last goes first. The others are found on the
            // next turns of the loop.
            if (t >= 0 && t <= next && !(t == next && kind == Timer)) {
                next = t;
                kind = Device;
                device = d;
            }
        }
        // An event due exactly at the target still runs.
        if (next > target) break;
        // An event that is already overdue runs now, without turning the clock back; a device is
        // still told its own instant.
        now_ = std::max(now_, next);
        switch (kind) {
        case Timer: runInterrupt([this] { timer_.fire(); }); break;
        case Device: runInterrupt([device, next] { device->onEvent(next); }); break;
        case ScanOut: scanOutFrame(); break;
        }
    }
    now_ = target;
}

void Machine::scanOutFrame()
{
    // Counting first numbers frames from 1 and moves the next scan-out on by one period. The
    // display start is latched before the host is called, so the host sees the frame with it in
    // force.
    ++framesScanned_;
    framePending_ = false;
    vbe_.latchDisplayStart();
    host_.scanOut(*this, framesScanned_, now_);
    if (!host_.pace(*this, now_)) terminate(0);
}

int64_t Machine::readTimerCount()
{
    if (!inInterrupt_) {
        mainFlowCall();
        if (config_.timeSlicedHost) {
            // The multitasking host hands the processor to someone else for up to ~5 ms.
            lapseSeed_ = lapseSeed_ * 1103515245u + 12345u;
            // The lapse passes before the count is read and lies between 0 and 4999 microseconds;
            // the first is 4438. The shift drops the generator's lowest bits, which repeat after
            // short cycles.
            advanceBy(fromMicroseconds((lapseSeed_ >> 8) % 5000));
        }
    }
    return toPitTicks(now_);
}

}  // namespace pc
