/*
 * Turns captured frames into CSV lines by passing batches round a ring of slots. The show's thread
 * fills a batch in place and hands it on when it is full; hashers make its pictures, mark repeats
 * and hash the rest, and the writer prints batches in number order. The counters and marks passed
 * between threads are kept under lock_, while a batch's lines are worked on without it by the
 * stage that holds the batch. finish must come after the last add, because the destructor does not
 * hand over a part-filled batch.
 */
#include "frame_trace.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <new>
#include <utility>

#include "host/platform/platform.h"
#include "pc/fnv1a.h"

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

// Runs the chains in step over the length the pictures share, then finishes each one alone from
// where its chain stopped. With sizes 100, 100, 100 and 130, the loop covers 100 bytes and the
// last call adds the fourth picture's other 30. `count` must not exceed kTraceBatch.
void fnv1a64Batch(const pc::Picture* const* pictures, size_t count, uint64_t* hashes)
{
    // A batch made up of repeats has nothing to hash, and then there is no first picture for the
    // idle lanes to borrow.
    if (count == 0) return;
    constexpr uint64_t kBasis = pc::kFnvOffsetBasis;
    const uint8_t* data[kTraceBatch];
    size_t common = SIZE_MAX;
    for (size_t k = 0; k < kTraceBatch; ++k) {
        const pc::Picture& p = *pictures[k < count ? k : 0];  // idle lanes repeat the first
        data[k] = p.rgb.data();
        common = std::min(common, p.rgb.size());
    }
    uint64_t h0 = kBasis, h1 = kBasis, h2 = kBasis, h3 = kBasis;
    for (size_t i = 0; i < common; ++i) {
        h0 = pc::fnv1a64Byte(h0, data[0][i]);
        h1 = pc::fnv1a64Byte(h1, data[1][i]);
        h2 = pc::fnv1a64Byte(h2, data[2][i]);
        h3 = pc::fnv1a64Byte(h3, data[3][i]);
    }
    const uint64_t lanes[kTraceBatch] = {h0, h1, h2, h3};
    for (size_t k = 0; k < count; ++k) {
        const std::vector<uint8_t>& rgb = pictures[k]->rgb;
        hashes[k] = pc::fnv1a64(rgb.data() + common, rgb.size() - common, lanes[k]);
    }
}

FrameTrace::FrameTrace(std::FILE* file) : file_(file)
{
    if (const auto room = platform::roomUnderFileSizeLimit(file_)) room_ = *room - int64_t(std::strlen(kHeading));
    // Written before the writer thread starts, so the heading comes first and nothing else is
    // using the file.
    if (std::fputs(kHeading, file_) < 0) fail(errno);
    if constexpr (!kThreaded) return;
    try {
        for (std::thread& hasher : hashers_) hasher = std::thread([this] { hashBatches(); });
        writer_ = std::thread([this] { writeBatches(); });
    } catch (...) {
        // A thread left running would end the program as the trace goes away.
        stop();
        throw;
    }
}

FrameTrace::~FrameTrace() { stop(); }

void FrameTrace::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set under the lock, so that a thread between testing its condition and falling asleep
        // cannot miss the wake-up.
        stopping_ = true;
    }
    handedMore_.notify_all();
    hashedMore_.notify_all();
    for (std::thread& hasher : hashers_)
        if (hasher.joinable()) hasher.join();
    if (writer_.joinable()) writer_.join();
}

bool FrameTrace::add(int64_t frame, int64_t microseconds, std::string_view scene, std::string& why, bool graphics)
{
    Line& line = batches_[filling_ % kBatches][waiting_];
    line.fromGraphics = graphics;
    line.frame = frame;
    line.microseconds = microseconds;
    line.scene = scene;
    if (++waiting_ == kTraceBatch) handOver();
    // Writing runs behind, so the failure reported may belong to an earlier frame, and this
    // frame's own may show only in a later call.
    return report(why);
}

// Waits until the next slot is free: with batch 5 handed on, filling_ is 6 and written_ must reach
// 2, since batch 6 reuses the slot of batch 0, which batch 1 is compared with. From finish the
// batch may be empty, and it still passes through every stage.
void FrameTrace::handOver()
{
    std::unique_lock<std::mutex> guard(lock_);
    counts_[filling_ % kBatches] = waiting_;
    handed_ = ++filling_;
    waiting_ = 0;
    if constexpr (!kThreaded) {
        const size_t number = taken_++;
        // hashBatch takes lock_ itself, and a std::mutex cannot be locked twice by one thread.
        guard.unlock();
        hashBatch(number);
        writeBatch(batches_[number % kBatches], counts_[number % kBatches]);
        guard.lock();
        ++written_;
        return;
    }
    handedMore_.notify_all();
    // The next batch to fill must be written out first, and the one after it too: that one is
    // compared with its pictures.
    wroteMore_.wait(guard, [this] { return written_ + kBatches > filling_ + 1; });
}

void FrameTrace::hashBatches()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        handedMore_.wait(guard, [this] { return stopping_ || taken_ < handed_; });
        // Batches still waiting are taken before stopping_ counts, so nothing handed over is
        // dropped.
        if (taken_ == handed_) return;
        const size_t number = taken_++;
        guard.unlock();
        hashBatch(number);
        guard.lock();
    }
}

void FrameTrace::hashBatch(size_t number)
{
    const size_t at = number % kBatches;
    Batch& batch = batches_[at];
    const size_t count = counts_[at];  // set before the batch was handed on
    try {
        for (size_t k = 0; k < count; ++k)
            if (batch[k].fromGraphics) pc::makePicture(batch[k].graphics, batch[k].picture);
    } catch (const std::bad_alloc&) {
        // The lines still go through, unwritten, so that the show is not left waiting for them.
        fail(ENOMEM);
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Marked before any comparing, so the next batch's hasher waits only for these pictures,
        // not their hashes. The number tells uses of a slot apart: batch 0 leaves 1 in slot 0,
        // batch 6 leaves 7.
        made_[at] = number + 1;
    }
    madeMore_.notify_all();

    const pc::Picture* fresh[kTraceBatch];
    size_t freshCount = 0;
    for (size_t k = 0; k < count; ++k) {
        const pc::Picture* before = k > 0 ? &batch[k - 1].picture : nullptr;
        if (k == 0 && number > 0) {
            // The batch before may still be in the other hasher's hands.
            const size_t previous = (number - 1) % kBatches;
            std::unique_lock<std::mutex> guard(lock_);
            madeMore_.wait(guard, [&] { return made_[previous] == number; });
            if (counts_[previous] > 0) before = &batches_[previous][counts_[previous] - 1].picture;
        }
        batch[k].repeat = before && batch[k].picture.rgb == before->rgb;
        if (!batch[k].repeat) fresh[freshCount++] = &batch[k].picture;
    }
    uint64_t hashes[kTraceBatch];
    fnv1a64Batch(fresh, freshCount, hashes);
    freshCount = 0;
    for (size_t k = 0; k < count; ++k)
        if (!batch[k].repeat) batch[k].hash = hashes[freshCount++];
    {
        std::lock_guard<std::mutex> guard(lock_);
        hashed_[at] = number + 1;
    }
    hashedMore_.notify_all();
}

void FrameTrace::writeBatches()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        // Hashers may finish out of order, so the writer waits for the batch that is next by
        // number.
        hashedMore_.wait(guard, [this] {
            return (written_ < handed_ && hashed_[written_ % kBatches] == written_ + 1) ||
                   (stopping_ && written_ == handed_);
        });
        if (written_ == handed_) return;
        const size_t at = written_ % kBatches;
        guard.unlock();
        writeBatch(batches_[at], counts_[at]);
        guard.lock();
        // Raised only after the lines are printed, as this lets the show refill a slot.
        ++written_;
        wroteMore_.notify_one();
    }
}

void FrameTrace::writeBatch(Batch& batch, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        Line& t = batch[k];
        // Resolved here because the line before may lie in a batch whose hash was still unknown
        // when the two were compared.
        if (t.repeat) t.hash = previousHash_;
        previousHash_ = t.hash;
        // Later lines are skipped but their batch still counts as written, or handOver and finish
        // would wait forever.
        if (failure_.failed()) continue;
        const auto print = [&](char* into, size_t size) {
            return std::snprintf(into, size, "%" PRId64 ",%" PRId64 ",%s,%s,%016" PRIx64 ",%u\n", t.frame,
                                 t.microseconds, modeName(t.picture.mode), t.scene.c_str(), t.hash,
                                 unsigned(t.picture.borderIndex));
        };
        char text[256];
        const int n = print(text, sizeof text);
        std::string longer;
        const char* line = text;
        // snprintf returns the full length without the closing zero, so 255 characters fit and 256
        // need the longer buffer.
        if (n >= int(sizeof text)) {
            longer.resize(size_t(n) + 1);
            print(longer.data(), longer.size());
            line = longer.c_str();
        }
        if (n > room_) {
            fail(EFBIG);
            continue;
        }
        room_ -= n;
        if (std::fwrite(line, 1, size_t(n), file_) != size_t(n)) fail(errno);
    }
}

bool FrameTrace::report(std::string& why) const
{
    const bool failed = failure_.failed();
    why = failed ? failure_.reason() : std::string();
    return !failed;
}

int FrameTrace::failedErrno() const { return failure_.failedErrno(); }

void FrameTrace::fail(int number) { failure_.fail(std::strerror(number), number); }

bool FrameTrace::finish(std::string& why)
{
    handOver();
    {
        std::unique_lock<std::mutex> guard(lock_);
        wroteMore_.wait(guard, [this] { return written_ == handed_; });
    }
    // Lines may still sit in stdio's buffer, so a full disk may show only at this flush. The
    // writer is idle by now.
    if (!failure_.failed() && std::fflush(file_) != 0) fail(errno);
    return report(why);
}

}  // namespace host
