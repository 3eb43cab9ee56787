// The frame trace: its hashes are FNV-1a of each picture, however the pictures are batched, and a
// repeated picture keeps the hash of the one before it, across batches too.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/capture/frame_trace.h"
#include "pc/fnv1a.h"
#include "pc/picture.h"

namespace {

pc::Picture pictureOf(size_t bytes, uint8_t seed)
{
    pc::Picture p;
    p.mode = 0x13;
    p.rgb.resize(bytes);
    for (size_t i = 0; i < bytes; ++i) p.rgb[i] = uint8_t(seed + i * 7 + (i >> 3));
    return p;
}

TEST(FrameTrace, EveryLaneOfABatchIsThePicturesOwnHash)
{
    // Pictures of unequal sizes, so that the lanes part before their ends; an empty one too.
    const std::vector<pc::Picture> pictures = {pictureOf(64000 * 3, 1), pictureOf(17, 2), pictureOf(0, 3),
                                               pictureOf(640 * 480 * 3, 4)};
    for (size_t count = 1; count <= host::kTraceBatch; ++count)
        for (size_t first = 0; first + count <= pictures.size(); ++first) {
            SCOPED_TRACE(std::to_string(count) + " from " + std::to_string(first));
            const pc::Picture* batch[host::kTraceBatch];
            for (size_t k = 0; k < count; ++k) batch[k] = &pictures[first + k];
            uint64_t hashes[host::kTraceBatch] = {};
            host::fnv1a64Batch(batch, count, hashes);
            for (size_t k = 0; k < count; ++k)
                EXPECT_EQ(hashes[k], pc::fnv1a64(batch[k]->rgb.data(), batch[k]->rgb.size())) << "lane " << k;
        }
}

pc::GraphicsFrame graphicsOf(uint8_t seed)
{
    pc::GraphicsFrame f;
    for (size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = uint8_t(seed * 3 + i % 251);
    for (size_t i = 0; i < f.palette.size(); ++i) f.palette[i] = {uint8_t(i), uint8_t(seed), uint8_t(i ^ seed), 0};
    return f;
}

TEST(FrameTrace, ALineHashesItsOwnPictureWhereverItFallsInABatch)
{
    // Runs of one to seven equal pictures, so that repeats fall at a batch's start, inside one and
    // across a batch's end, over enough lines to go round every batch several times. Two
    // pictures take turns, so that a line also meets its own picture a few lines back, behind a
    // different one. Every fourth run is given as mode 13h frames, whose pictures the trace makes.
    struct Frame {
        uint8_t seed;
        bool graphics;
    };
    std::vector<Frame> frames;
    for (uint8_t run = 0; frames.size() < 150; ++run)
        for (int k = 0; k <= run * 4 % 7; ++k) frames.push_back({uint8_t(run % 2), run % 4 == 3});
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::vector<uint64_t> want;
    {
        host::FrameTrace trace(file);
        std::string error;
        for (size_t i = 0; i < frames.size(); ++i) {
            pc::Picture p = pictureOf(300, frames[i].seed);
            if (frames[i].graphics) {
                trace.nextGraphics() = graphicsOf(frames[i].seed);
                pc::makePicture(graphicsOf(frames[i].seed), p);
            } else {
                trace.nextPicture() = p;
            }
            want.push_back(pc::fnv1a64(p.rgb.data(), p.rgb.size()));
            ASSERT_TRUE(trace.add(int64_t(i + 1), int64_t(i) * 14268, "logo", error, frames[i].graphics)) << error;
        }
        ASSERT_TRUE(trace.finish(error)) << error;
    }
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
    std::fclose(file);

    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line + "\n", host::FrameTrace::kHeading);
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(std::getline(lines, line)) << text;
        char expected[128];
        std::snprintf(expected, sizeof expected, "%zu,%zu,13h,logo,%016llx,0", i + 1, i * 14268,
                      static_cast<unsigned long long>(want[i]));
        EXPECT_EQ(line, expected);
    }
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

}  // namespace
