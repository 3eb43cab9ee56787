// Everything here runs once, in the main flow, while the intro picture is set up.
#include "vesa.h"

#include <cstring>

#include "pc/bus.h"

namespace display {

int32_t dosSegment = 0;
uint16_t dosSelector = 0;
std::array<uint32_t, 3> hiColourPages{};
uint32_t drawPage = 0;

namespace {

constexpr uint16_t kVbeOk = 0x004F;
constexpr uint32_t kLinearFrameBufferBit = 0x4000;
// faithful: 2 MB are mapped whatever the card holds; the three pages need only 1843200 bytes.
constexpr uint32_t kFrameBufferMapping = 0x200000;
// The three pages, in whole megabytes rounded up, as the memory test's message gives them.
constexpr int kNeededMegabytes = int((kHiColourScreenBytes + 0xFFFFF) / 0x100000);

bool succeeded(const RealModeCallStructure& call) { return uint16_t(call.eax) == kVbeOk; }

// Returns true when this call made the allocation (successful or not).
bool allocateDosBufferOnce()
{
    if (dosSelector != 0) return false;
    dosSegment = allocateDosMemory(kDosBufferParagraphs, dosSelector);
    if (dosSelector != 0) pc::atExit(releaseDosBuffer);
    return true;
}

// Copying a record through a null selector would fault; the program stops in one line instead.
void requireDosBuffer()
{
    if (dosSelector != 0) return;
    pc::printErr("Unable to allocate DOS memory for the VESA BIOS!\n");
    pc::exitProgram(1);
}

// One VBE call that passes a record of `bytes` through dosBuffer, at dosSegment:0000.
bool vbeRecordCall(RealModeCallStructure& call, void* record, size_t bytes)
{
    call.es = uint16_t(dosSegment);
    call.edi = 0;
    pc::copyToSelector(dosSelector, 0, record, bytes);
    simulateRealModeInterrupt(0x10, call);
    pc::copyFromSelector(dosSelector, 0, record, bytes);
    return succeeded(call);
}

}  // namespace

int32_t allocateDosMemory(int32_t paragraphs, uint16_t& selector)
{
    pc::Regs r;
    r.eax = 0x0100;
    r.ebx = uint32_t(paragraphs);
    pc::int86(0x31, r);
    if (r.carry) {
        selector = 0;
        return -1;
    }
    selector = r.dx();
    return r.ax();
}

void releaseDosBuffer()
{
    pc::Regs r;
    r.eax = 0x0101;
    r.edx = dosSelector;
    pc::int86(0x31, r);
    // The block is gone; a program started again in this process finds none.
    dosSelector = 0;
    dosSegment = 0;
}

void simulateRealModeInterrupt(uint8_t number, RealModeCallStructure& call)
{
    pc::Regs r;
    r.eax = 0x0300;
    r.ebx = number;  // BH = 0: no flags
    r.ecx = 0;       // no stack words to copy
    r.programData = &call;
    pc::int86(0x31, r);
}

bool getControllerInfo(VbeInfoBlock& block)
{
    if (allocateDosBufferOnce()) pc::printErr("DOS MEM: %x:0000\n", unsigned(dosSegment));
    requireDosBuffer();
    std::memcpy(block.vbeSignature, "VBE2", 4);
    RealModeCallStructure call;
    std::memset(&call, 0, sizeof call);
    call.eax = 0x4F00;
    return vbeRecordCall(call, &block, sizeof block);
}

bool getModeInfo(uint16_t mode, ModeInfoBlock& block)
{
    allocateDosBufferOnce();
    requireDosBuffer();
    RealModeCallStructure call;
    std::memset(&call, 0, sizeof call);
    call.eax = 0x4F01;
    call.ecx = mode;
    return vbeRecordCall(call, &block, sizeof block);
}

bool setVbeMode(uint16_t mode, uint32_t& linearAddress)
{
    RealModeCallStructure call;
    std::memset(&call, 0, sizeof call);
    call.eax = 0x4F02;
    call.ebx = mode | kLinearFrameBufferBit;
    simulateRealModeInterrupt(0x10, call);
    const bool modeSet = succeeded(call);

    // faithful: the mode is described and its frame buffer mapped even when the set failed.
    ModeInfoBlock info{};
    const bool described = getModeInfo(mode, info);
    PhysicalMapping mapping{0, kFrameBufferMapping, info.physBasePtr};
    const bool mapped = __dpmi_physical_address_mapping(mapping) == 0;
    linearAddress = mapping.address;
    // Drawing through the physical address as if it were linear would write who knows where;
    // when the mode itself is in order the program stops here instead. (A failed mode set
    // still reports itself through the caller's message.)
    if (!mapped && modeSet && described) pc::exitProgram(1);
    return modeSet && described;
}

int __dpmi_physical_address_mapping(PhysicalMapping& mapping)
{
    pc::Regs r;
    r.eax = 0x0800;
    r.ebx = mapping.address >> 16;
    r.ecx = mapping.address & 0xFFFF;
    r.esi = mapping.size >> 16;
    r.edi = mapping.size & 0xFFFF;
    pc::int86(0x31, r);
    if (r.carry) {
        pc::printErr("__dpmi_physical_address_mapping failed!\n");
        return -1;
    }
    mapping.address = uint32_t(r.bx()) << 16 | r.cx();
    return 0;
}

void setDisplayStart(uint16_t pixel, uint16_t line)
{
    RealModeCallStructure call;
    std::memset(&call, 0, sizeof call);
    call.eax = 0x4F07;
    call.ebx = 0x0080;  // during the vertical retrace
    call.ecx = pixel;
    call.edx = line;
    simulateRealModeInterrupt(0x10, call);
}

void flipPage()
{
    if (drawPage == hiColourPages[0]) {
        setDisplayStart(0, 0);
        drawPage = hiColourPages[1];
    } else if (drawPage == hiColourPages[1]) {
        setDisplayStart(0, 480);
        drawPage = hiColourPages[2];
    } else if (drawPage == hiColourPages[2]) {
        setDisplayStart(0, 960);
        drawPage = hiColourPages[0];
    }
}

void setUpHiColourScreen()
{
    VbeInfoBlock info{};
    if (!getControllerInfo(info)) {
        pc::printErr("Error retrieving vesa info\n");
        pc::exitProgram(1);
    }
    if (uint32_t(info.totalMemory) * 65536 < kHiColourScreenBytes) {
        pc::printOut("need %d Mb of video memory!\n", kNeededMegabytes);
        pc::exitProgram(1);
    }
    uint32_t address = 0;
    if (!setVbeMode(pc::kHiColourMode, address)) {
        pc::printErr("Error setting vesa info\n");
        pc::exitProgram(1);
    }
    hiColourPages = {address, address + kHiColourPageBytes, address + 2 * kHiColourPageBytes};
    drawPage = hiColourPages[0];
}

void resetVesaState()
{
    dosSegment = 0;
    dosSelector = 0;
    hiColourPages = {};
    drawPage = 0;
}

}  // namespace display
