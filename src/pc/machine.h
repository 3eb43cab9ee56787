#pragma once
// The modelled PC: the devices a 1997 DOS demo touches, one virtual clock, and the rules by
// which time passes. Pure and deterministic: nothing here reads the wall clock or does I/O;
// the host decides what a frame, a sample or a line of text becomes.
//
// Time passes only inside machine calls:
//  - a read of Input Status 1 (3DAh) that returns what the previous main-flow call (also such
//    a read) returned moves the clock to the next change of the retrace bit, so polling loops
//    finish in a few reads with the result real hardware would give;
//  - a whole-frame copy to the visible mode 13h memory waits for the scan-out of the frame
//    copied before it, so every drawn frame is seen once;
//  - a keyboard test from the main flow costs one millisecond;
//  - waiting for a key lets frames go by until one arrives.
// The last three are the period PC's costs; `unthrottled` turns the second and third off.
// Interrupt handlers (the system timer, sound events) run when a call moves the clock past
// their instant, before that call returns; calls they make never move the clock.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data_file.h"
#include "dpmi_host.h"
#include "host.h"
#include "keyboard.h"
#include "memory.h"
#include "registers.h"
#include "sound_card.h"
#include "time.h"
#include "timer.h"
#include "vbe_bios.h"
#include "vga_attribute.h"
#include "vga_dac.h"
#include "video_bios.h"

namespace pc {

struct MachineConfig {
    // The host folder that is the drive's root: "data\blob.x" is driveRoot/data/blob.x. The
    // host chooses it once, at start; empty: the drive holds no files.
    std::filesystem::path driveRoot;
    // How the drive's files are opened (data_file.h); none: the standard library's way.
    FileOpener openFile = nullptr;
    bool unthrottled = false;
    // A multitasking host that takes the processor away at random moments (a DOS box): the
    // display's period can then not be measured. Deterministic: the same lapses every run.
    bool timeSlicedHost = false;
    // The sound kit's silent device can be found by detection.
    bool silentSoundDevice = true;
    // The sound outputs fitted, in the order detection tries them.
    std::vector<SoundCard*> soundCards;
    // 256 glyphs of 16 rows for the text mode character generator; empty: blank glyphs.
    std::vector<uint8_t> textFont;
    // The SVGA card's video memory; its VBE reports it in blocks of 64 KB.
    size_t videoMemoryBytes = kDefaultVideoMemory;
    // Conventional memory the DPMI host can hand out as DOS blocks, in paragraphs.
    uint32_t freeDosParagraphs = kDefaultFreeDosParagraphs;
    // Whether the DPMI host maps physical memory (0800h); some multitasking hosts refuse.
    bool mapsPhysicalMemory = true;
};

// Thrown out of a machine call to end the program with `status`; hosts catch it.
struct ProgramExit {
    int status;
};

// Thrown when the program waits for a key that the host can never supply.
struct WaitsForeverForKey {};

// Something that raises interrupts at instants of its own (the sound kit's player).
class TimedDevice {
public:
    virtual ~TimedDevice() = default;
    virtual Time nextEvent() const = 0;  // a value < 0: nothing scheduled
    virtual void onEvent(Time at) = 0;   // runs at interrupt time
};

class Machine {
public:
    Machine(Host& host, MachineConfig config = {});
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The bus as the program sees it.
    uint8_t in8(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    void interrupt(uint8_t number, Regs& regs);
    void copyToLinear(uint32_t address, const void* source, size_t bytes);
    // Block copies through a selector, between the program's data and the segment it names.
    void copyToSelector(uint16_t selector, uint32_t offset, const void* source, size_t bytes);
    void copyFromSelector(uint16_t selector, uint32_t offset, void* target, size_t bytes);
    // A software interrupt as real mode takes it (DPMI 0300h): the VBE is reachable only here,
    // since the extender does not translate the VBE's conventional-memory records.
    void realModeInterrupt(uint8_t number, Regs& regs);

    // The C runtime's side of the console and of program end.
    void consoleWrite(Stream stream, std::string_view text);
    void atExit(std::function<void()> handler);
    [[noreturn]] void terminate(int status);
    // The program's entry returned: exit handlers run as at any exit.
    void programReturned();

    // Platform pieces that must undo what they did at any exit (a sound kit that hooked the
    // timer); they run before the program's exit handlers.
    using HookId = int;
    HookId addShutdownHook(std::function<void()> hook);
    void removeShutdownHook(HookId id);

    // The name of the scene the program runs now, for frame traces.
    void announceScene(std::string_view name) { scene_ = name; }
    const std::string& scene() const { return scene_; }

    // Clock and interrupts.
    Time now() const { return now_; }
    void advanceTo(Time target);
    void advanceBy(Time span) { advanceTo(now_ + span); }
    int64_t framesScannedOut() const { return framesScanned_; }
    // Whether a picture drawn now can be seen: the host's answer for the next display frame.
    bool comingPictureSeen() { return host_.willBeSeen(*this, framesScanned_ + 1); }
    void attach(TimedDevice* device);
    void detach(TimedDevice* device);
    // The system timer's count in PIT ticks, as a program reads it.
    int64_t readTimerCount();

    // Devices.
    const MachineConfig& config() const { return config_; }
    SystemTimer& systemTimer() { return timer_; }
    VgaDac& dac() { return dac_; }
    const VgaDac& dac() const { return dac_; }
    AttributeController& attributes() { return attributes_; }
    const AttributeController& attributes() const { return attributes_; }
    Memory& memory() { return memory_; }
    const Memory& memory() const { return memory_; }
    VideoBios& videoBios() { return bios_; }
    const VideoBios& videoBios() const { return bios_; }
    const VbeBios& vbe() const { return vbe_; }
    KeyboardBuffer& keyboard() { return keyboard_; }
    Host& host() { return host_; }

private:
    void mainFlowCall() { lastWasStatusRead_ = false; }
    uint8_t inputStatus() const;
    void runInterrupt(const std::function<void()>& handler);
    void scanOutFrame();
    void dosInterrupt(Regs& regs);
    bool keyWaiting();
    Key readKey();

    Host& host_;
    MachineConfig config_;
    Time now_ = 0;
    bool inInterrupt_ = false;
    bool lastWasStatusRead_ = false;
    uint8_t lastStatus_ = 0;
    bool framePending_ = false;  // a copied frame the display has not shown yet
    int64_t framesScanned_ = 0;
    uint32_t lapseSeed_ = 12345;

    VgaDac dac_;
    AttributeController attributes_;
    Memory memory_;
    VideoBios bios_;
    VbeBios vbe_;
    DpmiHost dpmi_;
    KeyboardBuffer keyboard_;
    SystemTimer timer_;
    std::vector<TimedDevice*> devices_;
    int pendingScanCode_ = -1;  // the second half of an extended key read by DOS function 08h

    std::vector<std::function<void()>> exitHandlers_;
    std::vector<std::pair<HookId, std::function<void()>>> shutdownHooks_;
    HookId nextHook_ = 1;
    bool exiting_ = false;
    std::string scene_;
};

}  // namespace pc
