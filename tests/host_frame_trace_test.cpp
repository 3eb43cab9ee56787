// The frame trace: its hashes are FNV-1a of each picture, however the pictures are batched, and a
// repeated picture keeps the hash of the one before it, across batches too.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/capture/frame_trace.h"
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

TEST(FrameTrace, ALineHashesItsOwnPictureWhereverItFallsInABatch)
{
    // Repeats at a batch's start, inside one, and a run of them across a batch's end.
    const uint8_t seeds[] = {1, 1, 2, 3, 3, 3, 3, 4, 4, 5, 6};
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    host::FrameTrace trace(file);
    std::string error;
    for (size_t i = 0; i < std::size(seeds); ++i) {
        trace.nextPicture() = pictureOf(300, seeds[i]);
        ASSERT_TRUE(trace.add(int64_t(i + 1), int64_t(i) * 14268, "logo", error)) << error;
    }
    ASSERT_TRUE(trace.finish(error)) << error;
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
    std::fclose(file);

    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line + "\n", host::FrameTrace::kHeading);
    for (size_t i = 0; i < std::size(seeds); ++i) {
        ASSERT_TRUE(std::getline(lines, line)) << text;
        const pc::Picture p = pictureOf(300, seeds[i]);
        char want[128];
        std::snprintf(want, sizeof want, "%zu,%zu,13h,logo,%016llx,0", i + 1, i * 14268,
                      static_cast<unsigned long long>(pc::fnv1a64(p.rgb.data(), p.rgb.size())));
        EXPECT_EQ(line, want);
    }
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

}  // namespace
