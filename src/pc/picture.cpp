#include "picture.h"

#include <array>
#include <cstring>

#include "machine.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#define VEXALINE_SHUFFLED_ROWS 1
#include <immintrin.h>
#endif

namespace pc {

namespace {

void widen(const Rgb6& c, uint8_t* out)
{
    out[0] = VgaDac::widen(c.r);
    out[1] = VgaDac::widen(c.g);
    out[2] = VgaDac::widen(c.b);
}

void widenPalette(const Machine& m, WidenedPalette& palette)
{
    for (size_t i = 0; i < palette.size(); ++i) {
        widen(m.dac().entry(int(i)), palette[i].data());
        palette[i][3] = 0;
    }
}

// Every pixel in the border's colour, as a display with its screen off shows.
void fillWithBorder(Picture& p)
{
    for (size_t i = 0; i + 3 <= p.rgb.size(); i += 3) std::memcpy(&p.rgb[i], p.border, 3);
}

// The one recipe of a mode 13h picture, whether the frame is the machine's own or a copy.
void graphicsPicture(const uint8_t* pixels, const WidenedPalette& palette, uint8_t borderIndex, bool screenEnabled,
                     Picture& p)
{
    p.mode = 0x13;
    p.width = kVgaFrameWidth;
    p.height = kVgaFrameHeight;
    p.borderIndex = borderIndex;
    std::memcpy(p.border, palette[borderIndex].data(), 3);
    p.rgb.resize(kVgaFrameBytes * 3);
    uint8_t* out = p.rgb.data();
    for (size_t i = 0; i + 1 < kVgaFrameBytes; ++i, out += 3) std::memcpy(out, palette[pixels[i]].data(), 4);
    std::memcpy(out, palette[pixels[kVgaFrameBytes - 1]].data(), 3);
    if (!screenEnabled) fillWithBorder(p);
}

// 5:6:5 pixels, each field widened to 8 bits by repeating its top bits below it, so that
// full intensity stays 255 and black stays 0. One table for every pixel value, made once: the
// intro's 640x480 page is taken at every scan-out. It is filled at the first call: a table the
// compiler could work out would be stored whole in the program (256 KB more for the web page).
const std::array<std::array<uint8_t, 4>, 65536>& hiColourTable()
{
    static std::array<std::array<uint8_t, 4>, 65536> table;
    static const bool filled = [] {
        for (uint32_t pixel = 0; pixel < table.size(); ++pixel) {
            const uint32_t r = pixel >> 11, g = (pixel >> 5) & 63, b = pixel & 31;
            table[pixel] = {uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 0};
        }
        return true;
    }();
    (void)filled;
    return table;
}

// One row of the page: `width` pixels of two bytes in, three bytes each out.
void widenHiColourRow(const uint8_t* in, uint8_t* out, int width)
{
    const auto& table = hiColourTable();
    // Four bytes a pixel, the next pixel overwriting the spare one; the row's last pixel is
    // written as three.
    for (int x = 0; x + 1 < width; ++x, in += 2, out += 3)
        std::memcpy(out, table[uint32_t(in[0]) | uint32_t(in[1]) << 8].data(), 4);
    if (width > 0) std::memcpy(out, table[uint32_t(in[0]) | uint32_t(in[1]) << 8].data(), 3);
}

#if VEXALINE_SHUFFLED_ROWS

// The same, eight pixels a step: the fields widened in 16-bit lanes, packed to bytes and
// shuffled into RGB order, with no table to keep in cache: 2.5 times the table's pace.
__attribute__((target("ssse3"))) void widenHiColourRowShuffled(const uint8_t* in, uint8_t* out, int width)
{
    const __m128i low6 = _mm_set1_epi16(63), low5 = _mm_set1_epi16(31);
    // From R0..R7 G0..G7 and B0..B7: R0 G0 B0 R1 ... R5, then G5 B5 R6 G6 B6 R7 G7 B7.
    const __m128i firstFromRg = _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
    const __m128i firstFromB = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const __m128i restFromRg = _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i restFromB = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    int x = 0;
    for (; x + 8 <= width; x += 8, in += 16, out += 24) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i r = _mm_srli_epi16(pixels, 11);
        const __m128i g = _mm_and_si128(_mm_srli_epi16(pixels, 5), low6);
        const __m128i b = _mm_and_si128(pixels, low5);
        const __m128i red = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
        const __m128i green = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
        const __m128i blue = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
        const __m128i rg = _mm_packus_epi16(red, green);
        const __m128i bb = _mm_packus_epi16(blue, blue);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_or_si128(_mm_shuffle_epi8(rg, firstFromRg), _mm_shuffle_epi8(bb, firstFromB)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16),
                         _mm_or_si128(_mm_shuffle_epi8(rg, restFromRg), _mm_shuffle_epi8(bb, restFromB)));
    }
    widenHiColourRow(in, out, width - x);
}

const bool shuffledRows = __builtin_cpu_supports("ssse3");

#endif

void captureHiColour(const Machine& m, Picture& p)
{
    p.width = kHiColourWidth;
    p.height = kHiColourHeight;
    const size_t rowBytes = size_t(p.width) * 3;
    p.rgb.resize(rowBytes * size_t(p.height));
    const uint8_t* vram = m.memory().videoMemory();
    const size_t vramBytes = m.memory().videoMemoryBytes();
    uint8_t* out = p.rgb.data();
    for (int y = 0; y < p.height; ++y, out += rowBytes) {
        const size_t line = m.vbe().displayStart() + size_t(y) * kHiColourLineBytes;
        if (line + size_t(p.width) * 2 > vramBytes) {
            // Past the card's memory: black.
            std::memset(out, 0, rowBytes * size_t(p.height - y));
            break;
        }
#if VEXALINE_SHUFFLED_ROWS
        if (shuffledRows) {
            widenHiColourRowShuffled(vram + line, out, p.width);
            continue;
        }
#endif
        widenHiColourRow(vram + line, out, p.width);
    }
}

// 8x16 character cells; bit 7 of the attribute selects blinking, shown as steady text.
void captureText(const Machine& m, Picture& p)
{
    constexpr int kCellW = 8, kCellH = 16;
    p.width = kTextColumns * kCellW;
    p.height = kTextRows * kCellH;
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    const std::vector<uint8_t>& font = m.config().textFont;
    const uint8_t* text = m.memory().at(kTextScreen, kTextColumns * kTextRows * 2);
    for (int row = 0; row < kTextRows; ++row) {
        for (int col = 0; col < kTextColumns; ++col) {
            const uint8_t ch = text[2 * (row * kTextColumns + col)];
            const uint8_t attr = text[2 * (row * kTextColumns + col) + 1];
            uint8_t fg[3], bg[3];
            widen(m.dac().entry(m.attributes().paletteRegister(attr & 15)), fg);
            widen(m.dac().entry(m.attributes().paletteRegister((attr >> 4) & 7)), bg);
            for (int y = 0; y < kCellH; ++y) {
                const uint8_t bits = font.size() >= 4096 ? font[size_t(ch) * kCellH + size_t(y)] : 0;
                uint8_t* out = &p.rgb[(size_t(row * kCellH + y) * size_t(p.width) + size_t(col * kCellW)) * 3];
                for (int x = 0; x < kCellW; ++x, out += 3) {
                    const uint8_t* c = (bits & (0x80 >> x)) ? fg : bg;
                    out[0] = c[0];
                    out[1] = c[1];
                    out[2] = c[2];
                }
            }
        }
    }
}

}  // namespace

void capturePicture(const Machine& machine, Picture& picture)
{
    const uint16_t mode = machine.videoBios().mode();
    if (mode == 0x13) {
        // A window takes a picture at every scan-out, 70 times a second: the pixels are read
        // where they are.
        WidenedPalette palette;
        widenPalette(machine, palette);
        graphicsPicture(machine.memory().at(kVgaWindow, kVgaFrameBytes), palette, machine.attributes().overscan(),
                        machine.attributes().screenEnabled(), picture);
        return;
    }
    picture.mode = mode;
    picture.borderIndex = machine.attributes().overscan();
    widen(machine.dac().entry(picture.borderIndex), picture.border);
    if (mode == kHiColourMode)
        captureHiColour(machine, picture);
    else
        captureText(machine, picture);
    if (!machine.attributes().screenEnabled()) fillWithBorder(picture);
}

bool takeGraphicsFrame(const Machine& machine, GraphicsFrame& frame)
{
    if (machine.videoBios().mode() != 0x13) return false;
    std::memcpy(frame.pixels.data(), machine.memory().at(kVgaWindow, kVgaFrameBytes), kVgaFrameBytes);
    widenPalette(machine, frame.palette);
    frame.borderIndex = machine.attributes().overscan();
    frame.screenEnabled = machine.attributes().screenEnabled();
    return true;
}

void makePicture(const GraphicsFrame& frame, Picture& picture)
{
    graphicsPicture(frame.pixels.data(), frame.palette, frame.borderIndex, frame.screenEnabled, picture);
}

}  // namespace pc
