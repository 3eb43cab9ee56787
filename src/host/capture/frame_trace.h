#pragma once
// The frame trace: one CSV line per display frame, with a hash of the scanned-out picture.
//
// Lines wait in fours, so that four pictures are hashed side by side (FNV-1a is one long
// chain of multiplications; four chains keep the multiplier busy). A picture like the one
// before it keeps that one's hash: comparing costs far less than hashing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "pc/picture.h"

namespace host {

inline constexpr size_t kTraceBatch = 4;

// FNV-1a, 64 bits, of up to kTraceBatch pictures at once: for each, the value pc::fnv1a64
// gives for its RGB bytes.
void fnv1a64Batch(const pc::Picture* const* pictures, size_t count, uint64_t* hashes);

class FrameTrace {
public:
    static constexpr const char* kHeading = "frame,time_us,mode,scene,picture_fnv1a64,border\n";

    // Writes the heading to `file`, which stays the caller's.
    explicit FrameTrace(std::FILE* file);

    // Where the next frame's picture is to be captured.
    pc::Picture& nextPicture() { return lines_[waiting_].picture; }
    // The frame whose picture nextPicture() now holds. False, with errno's reason in `error`,
    // once a write has failed.
    bool add(int64_t frame, int64_t microseconds, std::string_view scene, std::string& error);
    // Writes the lines still waiting and flushes the file.
    bool finish(std::string& error);
    // The errno of the first write that failed, or 0.
    int failedErrno() const { return errno_; }

private:
    struct Line {
        pc::Picture picture;
        int64_t frame = 0, microseconds = 0;
        std::string scene;
        bool repeat = false;
        uint64_t hash = 0;
    };
    bool writeWaiting(std::string& error);
    void fail(int number);

    std::FILE* file_;
    std::array<Line, kTraceBatch + 1> lines_;  // the last slot: the frame before the batch
    size_t waiting_ = 0;
    bool havePrevious_ = false;
    std::string failure_;
    int errno_ = 0;
};

}  // namespace host
