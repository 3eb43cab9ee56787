/*
 * Turns a Module into the bytes of an XM file, built up in memory. encode first runs checkModule,
 * which reports a bad value by throwing through reject; the writers that follow narrow values to
 * the format's field widths and rely on those checks having passed. It then appends the song
 * header, the patterns and the instruments to one ByteWriter in file order. Nothing already
 * written is patched later, so a size that precedes its data has to be known first, which is why
 * writePattern packs into a second buffer.
 */
#include "xm_writer.h"

#include <stdexcept>
#include <string_view>

namespace xm {
namespace {

// Field sizes and limits of the format as FastTracker 2 writes it.
constexpr size_t kHeaderSize = 276;  // counted from the header-size field itself
// A four-byte size, the packing type, a two-byte row count and a two-byte packed size: 4 + 1 + 2 +
// 2.
constexpr size_t kPatternHeaderSize = 9;
constexpr size_t kInstrumentHeaderSize = 263;  // with the sample map and envelopes
// Size 4, name 22, type 1 and sample count 2 make 29.
constexpr size_t kBareInstrumentSize = 29;     // an instrument without samples stops here
constexpr size_t kSampleHeaderSize = 40;
constexpr int kMaxEnvelopePoints = 12;
constexpr uint8_t kKeyOff = 97;
constexpr uint8_t kMaxEffect = 35;

class ByteWriter {
public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v)
    {
        u8(uint8_t(v & 0xFF));
        u8(uint8_t(v >> 8));
    }
    // Low half first, and u16 puts the low byte first, so the result is little-endian on any host:
    // 276 (0114h) becomes 14 01 00 00.
    void u32(uint32_t v)
    {
        u16(uint16_t(v & 0xFFFF));
        u16(uint16_t(v >> 16));
    }
    // Fixed-width text field, padded with zero bytes.
    void text(std::string_view s, size_t width)
    {
        // A string longer than width would be cut without notice here; checkText rejects such
        // names beforehand.
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? uint8_t(s[i]) : 0);
    }
    void zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    size_t size() const { return bytes_.size(); }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

[[noreturn]] void reject(const std::string& why) { throw std::invalid_argument("xm: " + why); }

void checkText(std::string_view s, size_t width, const std::string& what)
{
    if (s.size() > width) reject(what + " longer than " + std::to_string(width) + " characters");
}

// An empty envelope passes only with its sustain and loop indices negative, since no index is
// below a point count of 0.
void checkEnvelope(const Envelope& env, const std::string& what)
{
    const int n = int(env.points.size());
    if (n > kMaxEnvelopePoints) reject(what + " has more than 12 points");
    for (int i = 0; i < n; ++i) {
        if (env.points[size_t(i)].value > 64) reject(what + " value above 64");
        // Strictly increasing: two points on the same tick are rejected too.
        if (i > 0 && env.points[size_t(i)].tick <= env.points[size_t(i - 1)].tick)
            reject(what + " ticks not increasing");
    }
    if (env.sustainPoint < -1 || env.sustainPoint >= n) reject(what + " sustain point out of range");
    // Either both ends are set or neither is, so envelopeFlags can decide on the loop from
    // loopStart alone.
    if ((env.loopStart < 0) != (env.loopEnd < 0)) reject(what + " loop needs a start and an end");
    if (env.loopStart >= 0 && (env.loopStart > env.loopEnd || env.loopEnd >= n)) reject(what + " loop out of range");
}

void checkSample(const Sample& s, const std::string& what)
{
    checkText(s.name, 22, what + " name");
    if (s.volume > 64) reject(what + " volume above 64");
    // writeSampleData casts these values to int8_t, so anything wider would change its value
    // there.
    if (s.eightBit)
        for (int16_t v : s.data)
            if (v < -128 || v > 127) reject(what + " 8-bit value out of range");
    const uint64_t frames = s.data.size();
    if (s.loop == LoopType::None) {
        if (s.loopLength != 0) reject(what + " has a loop length but no loop");
    } else {
        if (s.loopLength == 0) reject(what + " loop is empty");
        // The sum is made in 64 bits; in 32 bits a start of FFFFFFFFh plus a length of 2 would
        // wrap to 1 and pass.
        if (uint64_t(s.loopStart) + s.loopLength > frames) reject(what + " loop runs past its end");
    }
    // The length is stored in bytes in a 32-bit field. As a loop lies within the data, this bound
    // also keeps its start and length from overflowing when writeInstrument scales them to bytes.
    if (frames * (s.eightBit ? 1u : 2u) > 0xFFFFFFFFull) reject(what + " too long");
}

void checkModule(const Module& m)
{
    checkText(m.name, 20, "module name");
    checkText(m.tracker, 20, "tracker name");
    if (m.channels < 2 || m.channels > 32 || m.channels % 2 != 0) reject("channel count must be even, 2..32");
    if (m.orders.empty() || m.orders.size() > 256) reject("order table needs 1..256 entries");
    if (m.restartPosition >= m.orders.size()) reject("restart position past the song's end");
    if (m.patterns.empty() || m.patterns.size() > 256) reject("needs 1..256 patterns");
    if (m.instruments.size() > 128) reject("more than 128 instruments");
    if (m.speed < 1 || m.speed > 31) reject("speed must be 1..31");
    if (m.bpm < 32 || m.bpm > 255) reject("BPM must be 32..255");
    for (uint8_t o : m.orders)
        if (o >= m.patterns.size()) reject("order refers to a missing pattern");
    for (size_t p = 0; p < m.patterns.size(); ++p) {
        const Pattern& pat = m.patterns[p];
        const std::string what = "pattern " + std::to_string(p);
        // Rows and channels are checked before the cell count, so the product below is made from
        // small positive numbers.
        if (pat.rows < 1 || pat.rows > 256) reject(what + " must have 1..256 rows");
        if (pat.channels != m.channels) reject(what + " channel count differs from the module's");
        if (pat.cells.size() != size_t(pat.rows) * size_t(pat.channels)) reject(what + " cell count wrong");
        for (const Cell& c : pat.cells) {
            if (c.note > kKeyOff) reject(what + " note out of range");
            // Instrument numbers in cells start at 1 and 0 means none, so a number equal to the
            // instrument count is still valid.
            if (c.instrument > m.instruments.size()) reject(what + " refers to a missing instrument");
            if (c.effect > kMaxEffect) reject(what + " effect out of range");
        }
    }
    for (size_t i = 0; i < m.instruments.size(); ++i) {
        const Instrument& ins = m.instruments[i];
        const std::string what = "instrument " + std::to_string(i + 1);
        checkText(ins.name, 22, what + " name");
        if (ins.samples.size() > 16) reject(what + " has more than 16 samples");
        // The note map is not written for an instrument without samples, so its entries are not
        // checked then.
        for (uint8_t s : ins.noteSample)
            if (!ins.samples.empty() && s >= ins.samples.size()) reject(what + " maps a note to a missing sample");
        checkEnvelope(ins.volumeEnvelope, what + " volume envelope");
        checkEnvelope(ins.panningEnvelope, what + " panning envelope");
        if (ins.fadeout > 0xFFF) reject(what + " fadeout above 0FFFh");
        for (size_t s = 0; s < ins.samples.size(); ++s)
            checkSample(ins.samples[s], what + " sample " + std::to_string(s));
    }
}

// FastTracker 2's packing: a cell with all five fields is stored as is (its note byte is
// below 80h); any other cell is a flag byte 80h with one bit per field that follows.
void packCell(ByteWriter& out, const Cell& c)
{
    // Zero counts as absent, so one zero field is enough to take the flagged form. A cell with
    // only note 49 and instrument 1 becomes 83h, 49, 1, and an empty cell is the single byte 80h.
    if (c.note && c.instrument && c.volume && c.effect && c.param) {
        out.u8(c.note);
        out.u8(c.instrument);
        out.u8(c.volume);
        out.u8(c.effect);
        out.u8(c.param);
        return;
    }
    uint8_t flags = 0x80;
    if (c.note) flags |= 0x01;
    if (c.instrument) flags |= 0x02;
    if (c.volume) flags |= 0x04;
    if (c.effect) flags |= 0x08;
    if (c.param) flags |= 0x10;
    out.u8(flags);
    if (c.note) out.u8(c.note);
    if (c.instrument) out.u8(c.instrument);
    if (c.volume) out.u8(c.volume);
    if (c.effect) out.u8(c.effect);
    if (c.param) out.u8(c.param);
}

void writePattern(ByteWriter& out, const Pattern& p)
{
    ByteWriter packed;
    for (const Cell& c : p.cells) packCell(packed, c);
    // The packed size goes into a 16-bit field. A cell takes at most five bytes, so 256 rows of 32
    // channels come to 40960.
    if (packed.size() > 0xFFFF) reject("a packed pattern exceeds 65535 bytes");
    out.u32(kPatternHeaderSize);
    out.u8(0);  // packing type
    out.u16(uint16_t(p.rows));
    out.u16(uint16_t(packed.size()));
    out.bytes().insert(out.bytes().end(), packed.bytes().begin(), packed.bytes().end());
}

uint8_t envelopeFlags(const Envelope& e)
{
    if (e.points.empty()) return 0;
    uint8_t f = 1;
    if (e.sustainPoint >= 0) f |= 2;
    if (e.loopStart >= 0) f |= 4;
    return f;
}

// The file has room for exactly 12 points, so unused places are filled with zero points and the
// real count is written separately.
void writeEnvelopePoints(ByteWriter& out, const Envelope& e)
{
    for (int i = 0; i < kMaxEnvelopePoints; ++i) {
        const EnvelopePoint p = i < int(e.points.size()) ? e.points[size_t(i)] : EnvelopePoint{};
        out.u16(p.tick);
        out.u16(p.value);
    }
}

// The file has no "none" value for these indices: -1 is stored as 0, and the bits from
// envelopeFlags tell whether the index counts.
uint8_t indexOrZero(int i) { return i < 0 ? 0 : uint8_t(i); }

void writeSampleData(ByteWriter& out, const Sample& s)
{
    // Stored as differences from the previous value, wrapping in the sample's width.
    if (s.eightBit) {
        int8_t prev = 0;
        for (int16_t v : s.data) {
            const auto cur = int8_t(v);
            // Unsigned arithmetic makes the wrap well defined: going from 100 to -100 gives 156 -
            // 100 = 56, and a reader adding 56 to 100 gets 156, which is -100 as a signed byte.
            out.u8(uint8_t(uint8_t(cur) - uint8_t(prev)));
            prev = cur;
        }
    } else {
        int16_t prev = 0;
        for (int16_t v : s.data) {
            out.u16(uint16_t(uint16_t(v) - uint16_t(prev)));
            prev = v;
        }
    }
}

void writeInstrument(ByteWriter& out, const Instrument& ins)
{
    if (ins.samples.empty()) {
        out.u32(kBareInstrumentSize);
        out.text(ins.name, 22);
        out.u8(0);
        out.u16(0);
        return;
    }
    // Remembered so that the padding below can be worked out from what has been written.
    const size_t start = out.size();
    out.u32(kInstrumentHeaderSize);
    out.text(ins.name, 22);
    out.u8(0);
    out.u16(uint16_t(ins.samples.size()));
    out.u32(kSampleHeaderSize);
    for (uint8_t s : ins.noteSample) out.u8(s);
    writeEnvelopePoints(out, ins.volumeEnvelope);
    writeEnvelopePoints(out, ins.panningEnvelope);
    out.u8(uint8_t(ins.volumeEnvelope.points.size()));
    out.u8(uint8_t(ins.panningEnvelope.points.size()));
    for (const Envelope* e : {&ins.volumeEnvelope, &ins.panningEnvelope}) {
        out.u8(indexOrZero(e->sustainPoint));
        out.u8(indexOrZero(e->loopStart));
        out.u8(indexOrZero(e->loopEnd));
    }
    out.u8(envelopeFlags(ins.volumeEnvelope));
    out.u8(envelopeFlags(ins.panningEnvelope));
    out.u8(ins.vibratoType);
    out.u8(ins.vibratoSweep);
    out.u8(ins.vibratoDepth);
    out.u8(ins.vibratoRate);
    out.u16(ins.fadeout);
    // The fields so far take 241 bytes, leaving 22. A field added above must keep the total within
    // 263, or this unsigned subtraction wraps to a huge count.
    out.zeros(start + kInstrumentHeaderSize - out.size());  // reserved

    // All sample headers come before any sample data, hence two loops over the samples in the same
    // order.
    for (const Sample& s : ins.samples) {
        const uint32_t width = s.eightBit ? 1 : 2;
        // Lengths and loop points are counted in frames in Sample but in bytes in the file: a
        // 16-bit sample of 1000 frames looping from frame 100 stores 2000 and 200.
        out.u32(uint32_t(s.data.size()) * width);
        out.u32(s.loop == LoopType::None ? 0 : s.loopStart * width);
        out.u32(s.loop == LoopType::None ? 0 : s.loopLength * width);
        out.u8(s.volume);
        out.u8(uint8_t(s.finetune));
        // The loop type fills the low two bits and 10h marks 16-bit data, so a 16-bit ping-pong
        // sample gets 12h.
        out.u8(uint8_t(static_cast<uint8_t>(s.loop) | (s.eightBit ? 0 : 0x10)));
        out.u8(s.panning);
        out.u8(uint8_t(s.relativeNote));
        out.u8(0);  // reserved
        out.text(s.name, 22);
    }
    for (const Sample& s : ins.samples) writeSampleData(out, s);
}

}  // namespace

std::vector<uint8_t> encode(const Module& module)
{
    checkModule(module);
    ByteWriter out;
    out.text("Extended Module: ", 17);
    out.text(module.name, 20);
    out.u8(0x1A);
    out.text(module.tracker, 20);
    out.u16(0x0104);
    // The header size counts from here, after the 60 bytes of identification, names and version.
    const size_t headerStart = out.size();
    out.u32(kHeaderSize);
    out.u16(uint16_t(module.orders.size()));
    out.u16(module.restartPosition);
    out.u16(uint16_t(module.channels));
    out.u16(uint16_t(module.patterns.size()));
    out.u16(uint16_t(module.instruments.size()));
    out.u16(module.linearFrequencies ? 1 : 0);
    out.u16(module.speed);
    out.u16(module.bpm);
    // The order table has a fixed 256 entries; the count written above tells how many are in use.
    for (size_t i = 0; i < 256; ++i) out.u8(i < module.orders.size() ? module.orders[i] : 0);
    out.zeros(headerStart + kHeaderSize - out.size());

    for (const Pattern& p : module.patterns) writePattern(out, p);
    for (const Instrument& ins : module.instruments) writeInstrument(out, ins);
    // bytes() returns a reference, so without the move the whole buffer would be copied.
    return std::move(out.bytes());
}

}  // namespace xm
