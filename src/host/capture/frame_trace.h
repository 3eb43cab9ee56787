#pragma once
// The frame trace: one CSV line per display frame, with a hash of the scanned-out picture.
//
// Lines wait in fours, so that four pictures are hashed side by side (FNV-1a is one long
// chain of multiplications; four chains keep the multiplier busy). A picture like the one
// before it keeps that one's hash: comparing costs far less than hashing. Three threads take the
// batches by turns to make, compare and hash their pictures, a few batches behind the show (one
// alone was slower than the show, and two still made it wait in its quickest scenes); a fourth
// writes the lines, in the frames' order.
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "first_failure.h"
#include "pc/picture.h"

namespace host {

inline constexpr size_t kTraceBatch = 4;

// FNV-1a, 64 bits, of up to kTraceBatch pictures at once: for each, the value pc::fnv1a64
// gives for its RGB bytes.
void fnv1a64Batch(const pc::Picture* const* pictures, size_t count, uint64_t* hashes);

class FrameTrace {
public:
    static constexpr const char* kHeading = "frame,time_us,mode,scene,picture_fnv1a64,border\n";

    // Writes the heading to `file`, which stays the caller's. Throws std::system_error when its
    // threads cannot be started.
    explicit FrameTrace(std::FILE* file);
    ~FrameTrace();
    FrameTrace(const FrameTrace&) = delete;
    FrameTrace& operator=(const FrameTrace&) = delete;

    // Where the next frame's picture is to be captured: as a picture, or as a mode 13h frame
    // whose picture the trace makes.
    pc::Picture& nextPicture() { return batches_[filling_ % kBatches][waiting_].picture; }
    pc::GraphicsFrame& nextGraphics() { return batches_[filling_ % kBatches][waiting_].graphics; }
    // The frame whose picture (or, with `graphics`, whose mode 13h frame) the slot now holds.
    // False, with errno's reason in `why`, once a write has failed.
    bool add(int64_t frame, int64_t microseconds, std::string_view scene, std::string& why, bool graphics = false);
    // Writes the lines still waiting and flushes the file.
    bool finish(std::string& why);
    // The errno of the first write that failed, or 0.
    int failedErrno() const;

private:
    struct Line {
        pc::Picture picture;
        pc::GraphicsFrame graphics;
        bool fromGraphics = false;
        int64_t frame = 0, microseconds = 0;
        std::string scene;
        bool repeat = false;  // the same picture as the line before
        uint64_t hash = 0;
    };
    using Batch = std::array<Line, kTraceBatch>;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // No threads to be had: each batch is hashed and written as it is handed over.
    static constexpr bool kThreaded = false;
#else
    static constexpr bool kThreaded = true;
#endif
    static constexpr size_t kHashers = 3;
    // Enough batches that the show seldom waits for the hashers, whose pace varies less.
    static constexpr size_t kBatches = 6;

    void stop();      // the threads end once what was handed over is written
    void handOver();  // the batch being filled goes to the hashers
    void hashBatches();
    void hashBatch(size_t number);
    void writeBatches();
    void writeBatch(Batch& batch, size_t count);
    bool report(std::string& why) const;
    void fail(int number);

    std::FILE* file_;
    std::array<Batch, kBatches> batches_;
    std::array<size_t, kBatches> counts_{};
    size_t waiting_ = 0;  // lines in the batch being filled
    // Batches by their number (under lock_): the show fills batch `filling_` and has handed on
    // the ones below `handed_`; the hashers have taken those below `taken_`; the writer has
    // written those below `written_`. A batch's slot is filled again only once the batch after
    // it is written, so its pictures last until that one has been compared with them.
    size_t filling_ = 0, handed_ = 0, taken_ = 0, written_ = 0;
    // For each slot, one more than the number of the last batch in it whose pictures are made,
    // and of the last one whose hashes are known.
    std::array<size_t, kBatches> made_{}, hashed_{};
    bool stopping_ = false;
    uint64_t previousHash_ = 0;  // the writer's: the hash of the last line it wrote
    // The writer's: what the file may still take under the process's file-size limit. A line
    // that does not fit is not begun, so that the trace ends on a whole line.
    int64_t room_ = INT64_MAX;
    FirstFailure failure_;
    mutable std::mutex lock_;
    std::condition_variable handedMore_, madeMore_, hashedMore_, wroteMore_;
    std::array<std::thread, kHashers> hashers_;
    std::thread writer_;
};

}  // namespace host
