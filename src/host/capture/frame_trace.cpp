#include "frame_trace.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <utility>

namespace host {

namespace {

const char* modeName(uint16_t mode)
{
    switch (mode) {
    case 0x03: return "03h";
    case 0x13: return "13h";
    default: return "111h";
    }
}

}  // namespace

bool takeGraphicsFrame(const pc::Machine& machine, GraphicsFrame& frame)
{
    if (machine.videoBios().mode() != 0x13) return false;
    std::memcpy(frame.pixels.data(), machine.memory().at(pc::kVgaWindow, pc::kVgaFrameBytes), pc::kVgaFrameBytes);
    for (int i = 0; i < 256; ++i) {
        const pc::Rgb6& c = machine.dac().entry(i);
        frame.colours[size_t(i)] = {pc::VgaDac::widen(c.r), pc::VgaDac::widen(c.g), pc::VgaDac::widen(c.b), 0};
    }
    frame.borderIndex = machine.attributes().overscan();
    std::memcpy(frame.border, frame.colours[frame.borderIndex].data(), 3);
    frame.screenEnabled = machine.attributes().screenEnabled();
    return true;
}

void makePicture(const GraphicsFrame& frame, pc::Picture& picture)
{
    picture.mode = 0x13;
    picture.width = 320;
    picture.height = 200;
    picture.borderIndex = frame.borderIndex;
    std::memcpy(picture.border, frame.border, 3);
    picture.rgb.resize(pc::kVgaFrameBytes * 3);
    uint8_t* out = picture.rgb.data();
    if (!frame.screenEnabled) {
        for (size_t i = 0; i < picture.rgb.size(); i += 3) std::memcpy(out + i, frame.border, 3);
        return;
    }
    // Four bytes a pixel from the table, the next pixel overwriting the spare one.
    const uint8_t* pixels = frame.pixels.data();
    for (size_t i = 0; i + 1 < pc::kVgaFrameBytes; ++i, out += 3) std::memcpy(out, frame.colours[pixels[i]].data(), 4);
    std::memcpy(out, frame.colours[pixels[pc::kVgaFrameBytes - 1]].data(), 3);
}

void fnv1a64Batch(const pc::Picture* const* pictures, size_t count, uint64_t* hashes)
{
    if (count == 0) return;
    constexpr uint64_t kBasis = 0xcbf29ce484222325ull, kPrime = 0x100000001b3ull;
    const uint8_t* data[kTraceBatch];
    size_t common = SIZE_MAX;
    for (size_t k = 0; k < kTraceBatch; ++k) {
        const pc::Picture& p = *pictures[k < count ? k : 0];  // idle lanes repeat the first
        data[k] = p.rgb.data();
        common = std::min(common, p.rgb.size());
    }
    uint64_t h0 = kBasis, h1 = kBasis, h2 = kBasis, h3 = kBasis;
    for (size_t i = 0; i < common; ++i) {
        h0 = (h0 ^ data[0][i]) * kPrime;
        h1 = (h1 ^ data[1][i]) * kPrime;
        h2 = (h2 ^ data[2][i]) * kPrime;
        h3 = (h3 ^ data[3][i]) * kPrime;
    }
    const uint64_t lanes[kTraceBatch] = {h0, h1, h2, h3};
    for (size_t k = 0; k < count; ++k) {
        uint64_t h = lanes[k];
        const std::vector<uint8_t>& rgb = pictures[k]->rgb;
        for (size_t i = common; i < rgb.size(); ++i) h = (h ^ rgb[i]) * kPrime;
        hashes[k] = h;
    }
}

FrameTrace::FrameTrace(std::FILE* file) : file_(file)
{
    if (std::fputs(kHeading, file_) < 0) fail(errno);
    writer_ = std::thread([this] { writeBatches(); });
}

FrameTrace::~FrameTrace()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    handedMore_.notify_all();
    writer_.join();
}

bool FrameTrace::add(int64_t frame, int64_t microseconds, std::string_view scene, std::string& error, bool graphics)
{
    Line& line = batches_[filling_ % kBatches][waiting_];
    line.fromGraphics = graphics;
    line.frame = frame;
    line.microseconds = microseconds;
    line.scene = scene;
    if (++waiting_ == kTraceBatch) handOver();
    return report(error);
}

void FrameTrace::handOver()
{
    std::unique_lock<std::mutex> guard(lock_);
    counts_[filling_ % kBatches] = waiting_;
    handed_ = ++filling_;
    waiting_ = 0;
    handedMore_.notify_one();
    // The next batch to fill must be written out first.
    wroteMore_.wait(guard, [this] { return written_ + kBatches > filling_; });
}

void FrameTrace::writeBatches()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        handedMore_.wait(guard, [this] { return stopping_ || written_ < handed_; });
        if (written_ == handed_) return;
        const size_t at = written_ % kBatches;
        guard.unlock();
        writeBatch(batches_[at], counts_[at]);
        guard.lock();
        ++written_;
        wroteMore_.notify_one();
    }
}

void FrameTrace::writeBatch(Batch& batch, size_t count)
{
    bool repeat[kTraceBatch];
    const pc::Picture* fresh[kTraceBatch];
    uint64_t hashes[kTraceBatch];
    size_t freshCount = 0;
    for (size_t k = 0; k < count; ++k)
        if (batch[k].fromGraphics) makePicture(batch[k].graphics, batch[k].picture);
    for (size_t k = 0; k < count; ++k) {
        const pc::Picture& before = k == 0 ? previous_ : batch[k - 1].picture;
        repeat[k] = (k > 0 || havePrevious_) && batch[k].picture.rgb == before.rgb;
        if (!repeat[k]) fresh[freshCount++] = &batch[k].picture;
    }
    fnv1a64Batch(fresh, freshCount, hashes);
    freshCount = 0;
    for (size_t k = 0; k < count; ++k) {
        Line& t = batch[k];
        t.hash = !repeat[k] ? hashes[freshCount++] : k == 0 ? previousHash_ : batch[k - 1].hash;
        if (!failed_.load(std::memory_order_relaxed) &&
            std::fprintf(file_, "%" PRId64 ",%" PRId64 ",%s,%s,%016" PRIx64 ",%u\n", t.frame, t.microseconds,
                         modeName(t.picture.mode), t.scene.c_str(), t.hash, unsigned(t.picture.borderIndex)) < 0)
            fail(errno);
    }
    if (count > 0) {
        std::swap(batch[count - 1].picture, previous_);
        previousHash_ = batch[count - 1].hash;
        havePrevious_ = true;
    }
}

bool FrameTrace::report(std::string& error) const
{
    if (!failed_.load(std::memory_order_acquire)) {
        error.clear();
        return true;
    }
    std::lock_guard<std::mutex> guard(lock_);
    error = failure_;
    return false;
}

int FrameTrace::failedErrno() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return errno_;
}

void FrameTrace::fail(int number)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!failure_.empty()) return;
    errno_ = number;
    failure_ = std::strerror(number);
    failed_.store(true, std::memory_order_release);
}

bool FrameTrace::finish(std::string& error)
{
    handOver();
    {
        std::unique_lock<std::mutex> guard(lock_);
        wroteMore_.wait(guard, [this] { return written_ == handed_; });
    }
    if (!failed_.load() && std::fflush(file_) != 0) fail(errno);
    return report(error);
}

}  // namespace host
