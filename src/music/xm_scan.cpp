/*
 * Checks an XM file held in memory and edits it in place, walking the header and then the stored
 * patterns one after another. scanAndStripSyncMarks bounds each pattern before scanPattern indexes
 * into it, and scanPattern adds its marks to the shared list. A refusal part of the way through
 * leaves marks already cleared in the bytes.
 */
#include "xm_scan.h"

#include <cstring>

namespace music {

namespace {

// Little-endian, with no bounds check: callers make sure the bytes exist.
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t u32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

constexpr char kId[] = "Extended Module: ";
constexpr size_t kIdLength = sizeof kId - 1;
constexpr size_t kHeaderSizeAt = 60;
constexpr size_t kFixedHeaderEnd = 80 + 256;

// Walks one pattern's packed cells. Each cell is either five plain bytes (note, instrument,
// volume, effect, parameter) or a flag byte with bit 7 set whose bits 0..4 say which of the
// five follow.
bool scanPattern(std::vector<uint8_t>& b, size_t data, size_t size, int pattern, int rows, int channels,
                 std::vector<SyncMark>& marks)
{
    size_t at = data;
    const size_t end = data + size;
    for (int row = 0; row < rows; ++row) {
        for (int channel = 0; channel < channels; ++channel) {
            // A pattern with no packed data is valid and wholly blank; one whose data runs out
            // early is refused.
            if (at >= end) return size == 0;
            uint8_t flags = 0x1F;
            // The flag byte 0x88 leaves 0x08, so only an effect byte follows and a mark there gets
            // parameter 0. A plain cell consumes nothing here, as its first byte is already the
            // note.
            if (b[at] & 0x80) flags = b[at++] & 0x1F;
            size_t effectAt = 0, paramAt = 0;
            for (int field = 0; field < 5; ++field) {
                if (!(flags & (1 << field))) continue;
                if (at >= end) return false;
                if (field == 3) effectAt = at;
                if (field == 4) paramAt = at;
                ++at;
            }
            if (effectAt && b[effectAt] == kSyncEffect) {
                marks.push_back({pattern, row, channel, paramAt ? b[paramAt] : uint8_t(0)});
                // Zeroed instead of removed, so the packed size and all later offsets stay true.
                b[effectAt] = 0;
                if (paramAt) b[paramAt] = 0;
            }
        }
    }
    return at == end;
}

}  // namespace

std::optional<XmScan> scanAndStripSyncMarks(std::vector<uint8_t>& b)
{
    if (b.size() < kFixedHeaderEnd || std::memcmp(b.data(), kId, kIdLength) != 0) return std::nullopt;
    const uint32_t headerSize = u32(b, kHeaderSizeAt);
    const uint16_t songLength = u16(b, 64);
    const uint16_t channels = u16(b, 68);
    const uint16_t patterns = u16(b, 70);
    if (headerSize < kFixedHeaderEnd - kHeaderSizeAt || songLength == 0 || songLength > 256 || channels == 0 ||
        channels > 64 || patterns > 256)
        return std::nullopt;

    XmScan scan;
    scan.channels = channels;
    scan.orders.assign(b.begin() + 80, b.begin() + 80 + songLength);
    // The header size counts from offset 60: the smallest accepted, 276, puts the first pattern at
    // 336.
    size_t at = kHeaderSizeAt + size_t(headerSize);
    for (int p = 0; p < patterns; ++p) {
        if (at + 9 > b.size()) return std::nullopt;
        const uint32_t patternHeader = u32(b, at);
        const int rows = u16(b, at + 5);
        const uint16_t packedSize = u16(b, at + 7);
        if (patternHeader < 9 || rows < 1 || rows > 256) return std::nullopt;
        const size_t data = at + patternHeader;
        if (data + packedSize > b.size()) return std::nullopt;
        if (!scanPattern(b, data, packedSize, p, rows, channels, scan.marks)) return std::nullopt;
        scan.patternRows.push_back(rows);
        at = data + packedSize;
    }
    return scan;
}

}  // namespace music
