// The video's sound track: the show's pieces of sound go out in the encoder's blocks, gaps
// filled with silence, overlaps dropped, never ahead of the pictures, and the track cut or
// filled to the pictures' length at its end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/capture/video_sound_track.h"

namespace {

using host::VideoSoundTrack;

// Sound frames numbered from `first`: frame v is (v, -v), so that a frame out of place or a
// channel swapped shows.
std::vector<int16_t> frames(int first, int count)
{
    auto samples = std::vector<int16_t>(size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        samples[size_t(i) * 2] = int16_t(first + i);
        samples[size_t(i) * 2 + 1] = int16_t(-(first + i));
    }
    return samples;
}

// The blocks handed to the encoder, as "start:frame,frame,...", joined by "|"; a frame whose
// right sample is not its left's negation shows as "?".
struct Encoded {
    std::string blocks;
    VideoSoundTrack::Encode encode()
    {
        return [this](int64_t first, std::span<const int16_t> samples) {
            if (!blocks.empty()) blocks += '|';
            blocks += std::to_string(first) + ':';
            for (size_t i = 0; i + 1 < samples.size(); i += 2) {
                if (i > 0) blocks += ',';
                blocks += samples[i + 1] == -samples[i] ? std::to_string(samples[i]) : std::string("?");
            }
            return true;
        };
    }
};

TEST(VideoSoundTrack, SoundLeavesInBlocksAsThePicturesCoverIt)
{
    struct Case {
        const char* name;
        std::function<void(VideoSoundTrack&, Encoded&)> run;
        const char* blocks;
    };
    const Case cases[] = {
        {"whole blocks while the pictures cover them, the rest at the end",
         [](VideoSoundTrack& t, Encoded& e) {
             t.add(0, frames(1, 10));
             t.encode(100, false, e.encode());
             t.finish(10, e.encode());
         },
         "0:1,2,3,4|4:5,6,7,8|8:9,10"},
        {"never ahead of the pictures",
         [](VideoSoundTrack& t, Encoded& e) {
             t.add(0, frames(1, 10));
             t.encode(6, false, e.encode());
             t.encode(6, true, e.encode());
         },
         "0:1,2,3,4|4:5,6"},
        {"a gap becomes silence",
         [](VideoSoundTrack& t, Encoded& e) {
             t.add(0, frames(1, 2));
             t.add(5, frames(6, 2));
             t.finish(7, e.encode());
         },
         "0:1,2,0,0|4:0,6,7"},
        {"a gap of a rounding's width is none",
         [](VideoSoundTrack& t, Encoded& e) {
             t.add(0, frames(1, 2));
             t.add(4, frames(3, 2));
             t.finish(4, e.encode());
         },
         "0:1,2,3,4"},
        {"what overlaps sound already given is dropped",
         [](VideoSoundTrack& t, Encoded& e) {
             t.add(0, frames(1, 4));
             t.add(1, frames(2, 4));
             t.finish(5, e.encode());
         },
         "0:1,2,3,4|4:5"},
        {"the end cuts what was given beyond it, leaves out what comes later and is silent after",
         [](VideoSoundTrack& t, Encoded& e) {
             t.add(0, frames(1, 8));
             t.end(5);
             t.add(8, frames(9, 4));
             t.encode(8, false, e.encode());
         },
         "0:1,2,3,4|4:5,0,0,0"},
        {"a track shorter than the pictures is made up with silence",
         [](VideoSoundTrack& t, Encoded& e) {
             t.add(0, frames(1, 3));
             t.finish(6, e.encode());
         },
         "0:1,2,3,0|4:0,0"},
        {"a track longer than the pictures is cut",
         [](VideoSoundTrack& t, Encoded& e) {
             t.add(0, frames(1, 10));
             t.finish(6, e.encode());
         },
         "0:1,2,3,4|4:5,6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoSoundTrack track;
        track.setBlockFrames(4);
        Encoded encoded;
        c.run(track, encoded);
        EXPECT_EQ(encoded.blocks, c.blocks);
    }
}

// An encoder that refuses a block stops the track there: the call says so and hands over no
// further block.
TEST(VideoSoundTrack, AnEncoderThatFailsStopsTheTrack)
{
    VideoSoundTrack track;
    track.setBlockFrames(4);
    track.add(0, frames(1, 12));
    int calls = 0;
    EXPECT_FALSE(track.encode(12, false, [&](int64_t, std::span<const int16_t>) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

}  // namespace
