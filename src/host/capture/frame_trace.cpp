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
}

bool FrameTrace::add(int64_t frame, int64_t microseconds, std::string_view scene, std::string& error)
{
    Line& line = lines_[waiting_];
    const pc::Picture& previous = lines_[waiting_ == 0 ? kTraceBatch : waiting_ - 1].picture;
    line.frame = frame;
    line.microseconds = microseconds;
    line.scene = scene;
    line.repeat = havePrevious_ && line.picture.rgb == previous.rgb;
    havePrevious_ = true;
    ++waiting_;
    if (waiting_ == kTraceBatch) return writeWaiting(error);
    error = failure_;
    return failure_.empty();
}

bool FrameTrace::writeWaiting(std::string& error)
{
    const pc::Picture* fresh[kTraceBatch];
    uint64_t hashes[kTraceBatch];
    size_t count = 0;
    for (size_t k = 0; k < waiting_; ++k)
        if (!lines_[k].repeat) fresh[count++] = &lines_[k].picture;
    fnv1a64Batch(fresh, count, hashes);
    count = 0;
    for (size_t k = 0; k < waiting_; ++k) {
        Line& t = lines_[k];
        t.hash = t.repeat ? lines_[k == 0 ? kTraceBatch : k - 1].hash : hashes[count++];
        if (failure_.empty() &&
            std::fprintf(file_, "%" PRId64 ",%" PRId64 ",%s,%s,%016" PRIx64 ",%u\n", t.frame, t.microseconds,
                         modeName(t.picture.mode), t.scene.c_str(), t.hash, unsigned(t.picture.borderIndex)) < 0)
            fail(errno);
    }
    if (waiting_ > 0) {
        std::swap(lines_[waiting_ - 1].picture, lines_[kTraceBatch].picture);
        lines_[kTraceBatch].hash = lines_[waiting_ - 1].hash;
    }
    waiting_ = 0;
    error = failure_;
    return failure_.empty();
}

void FrameTrace::fail(int number)
{
    if (!failure_.empty()) return;
    errno_ = number;
    failure_ = std::strerror(number);
}

bool FrameTrace::finish(std::string& error)
{
    writeWaiting(error);
    if (failure_.empty() && std::fflush(file_) != 0) fail(errno);
    error = failure_;
    return failure_.empty();
}

}  // namespace host
