#pragma once
// The VESA hi-colour mode, reached the way a protected-mode DOS program reaches a real-mode
// BIOS extension: a small DOS memory block carries the VBE's records, int 10h runs in real
// mode through DPMI, and the card's linear frame buffer is mapped into the program's address
// space. Mode 111h is 640x480 with 16 bits a pixel (red 5 bits high, green 6, blue 5 low);
// its video memory is laid out as three pages of 480 lines of 1280 bytes.
#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/registers.h"
#include "pc/vbe_bios.h"

namespace display {

inline constexpr int32_t kDosBufferParagraphs = 0x40;  // 1024 bytes
// faithful: a scan line is taken to be 640 pixels of 2 bytes; the mode's BytesPerScanLine
// is never read, so a card that pads its lines would show the pages sheared.
inline constexpr uint32_t kHiColourLineBytes = 1280;
inline constexpr uint32_t kHiColourPageBytes = 480 * kHiColourLineBytes;
inline constexpr uint32_t kHiColourScreenBytes = 3 * kHiColourPageBytes;  // 1843200

// The DOS block (dosBuffer), known by its real-mode segment (its address is dosSegment:0000)
// and by the selector the program copies through. dosSelector is 0 until the block exists;
// a failed allocation leaves it 0 and dosSegment -1.
extern int32_t dosSegment;
extern uint16_t dosSelector;

using RealModeCallStructure = pc::RealModeCallStructure;

#pragma pack(push, 1)
// The VBE controller information record; the program sets only the signature and reads only
// the video memory size.
struct VbeInfoBlock {
    char vbeSignature[4];  // "VBE2" on the way in asks for the 2.0 form
    uint16_t vbeVersion;
    uint32_t oemStringPtr;
    uint32_t capabilities;
    uint32_t videoModePtr;
    uint16_t totalMemory;  // in blocks of 64 KB
    uint8_t otherFields[512 - 0x14];
};

// The VBE mode information record; only the frame buffer's physical address is read.
struct ModeInfoBlock {
    uint8_t modeFields[0x28];  // attributes, windows, resolution and colour layout: not consulted
    uint32_t physBasePtr;
    uint8_t otherFields[256 - 0x2C];
};
#pragma pack(pop)
static_assert(sizeof(VbeInfoBlock) == 512 && offsetof(VbeInfoBlock, totalMemory) == 0x12);
static_assert(sizeof(ModeInfoBlock) == 256 && offsetof(ModeInfoBlock, physBasePtr) == 0x28);

// A physical address mapping request: `address` is physical on the way in, linear on return.
struct PhysicalMapping {
    uint32_t handle;  // not used
    uint32_t size;    // bytes
    uint32_t address;
};

// Linear addresses of the three pages (scan lines 0, 480 and 960), and of the one drawn next.
extern std::array<uint32_t, 3> hiColourPages;
extern uint32_t drawPage;

// DPMI 0100h: returns the segment and sets `selector`; on failure -1 and selector 0.
int32_t allocateDosMemory(int32_t paragraphs, uint16_t& selector);
// Exit handler: DPMI 0101h for dosBuffer.
void releaseDosBuffer();
// DPMI 0300h: int `number` in real mode; `call` comes back with the service's registers.
void simulateRealModeInterrupt(uint8_t number, RealModeCallStructure& call);
// VBE 4F00h through dosBuffer; true when the BIOS answers 004Fh.
bool getControllerInfo(VbeInfoBlock& block);
// VBE 4F01h through dosBuffer; true when the BIOS answers 004Fh.
bool getModeInfo(uint16_t mode, ModeInfoBlock& block);
// VBE 4F02h with the linear frame buffer bit, then 4F01h and a 2 MB mapping of the frame
// buffer, whose linear address lands in `linearAddress`. True when both VBE calls succeed.
bool setVbeMode(uint16_t mode, uint32_t& linearAddress);
// DPMI 0800h: 0 with `address` made linear, or -1 with a message and `address` unchanged.
int __dpmi_physical_address_mapping(PhysicalMapping& mapping);
// VBE 4F07h during the vertical retrace: the display starts there from the next retrace on.
void setDisplayStart(uint16_t pixel, uint16_t line);
// Shows drawPage from the next retrace on, and moves drawing to the page after it.
void flipPage();

// Controller information, the memory test, mode 111h, the pages; drawPage is page 0. A step
// that fails prints its line and ends the program with status 1.
void setUpHiColourScreen();

// Back to the state at program load, for a fresh run of the show in the same process.
void resetVesaState();

}  // namespace display
