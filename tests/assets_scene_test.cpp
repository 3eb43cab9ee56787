// Flight paths, the spline-flight scenes' asset set, and every file the generator writes
// read by the show's own readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "assets/object_loader.h"
#include "assets/raw_picture.h"
#include "assets/scene_assets.h"
#include "pc/dos_files.h"
#include "pc/machine.h"
#include "support/assets_fixtures.h"

namespace {

using assets::splinePath;
using testing_support::AssetsDir;
using testing_support::BoundMachine;
using testing_support::runReader;

// A sentinel for entries the loader did not write. None of the path files written in these tests
// holds -99, and a float holds it exactly, so plain equality tells a kept entry from a loaded one.
constexpr float kUntouched = -99;

// Overwrites all 200 entries of the six channels in the global splinePath and leaves pointCount
// alone. A test calls it before a load so that points left by an earlier load can't pass for fresh
// ones.
void fillPath(float value)
{
    for (float* channel : {splinePath.positionX, splinePath.positionY, splinePath.positionZ, splinePath.angleA,
                           splinePath.angleB, splinePath.angleC})
        std::fill(channel, channel + 200, value);
}

// Point i of the path as the six channels hold it.
std::array<float, 6> point(int i)
{
    // The order here is the order of the values in a record: x, y, z, then the three angles. It
    // has to stay so, because the expected arrays are written in file order.
    return {splinePath.positionX[i], splinePath.positionY[i], splinePath.positionZ[i],
            splinePath.angleA[i],    splinePath.angleB[i],    splinePath.angleC[i]};
}

// Six consecutive values, one record of the sample files: counting(7) is {7, 8, 9, 10, 11, 12},
// the second record of the first case.
std::array<float, 6> counting(float from) { return {from, from + 1, from + 2, from + 3, from + 4, from + 5}; }

// What point(i) returns when the load wrote none of that point's channels.
constexpr std::array<float, 6> kNone = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};

TEST(SplinePath, ReadsSixChannelsPerPointAndToleratesWhatItAlwaysDid)
{
    // count is the expected return value, and it follows the number at the head of the file even
    // when fewer records could be read: "3;" with a single record still returns 3, with points 1
    // and 2 left at the sentinel.
    struct Case {
        const char* what;
        const char* text;
        int32_t count;
        std::array<float, 6> point0, point1, point2;
    };
    // In the malformed case 1 and 2 are already stored when the x fails the stream. The other four
    // channels of point 0 and the whole of point 1 therefore keep the sentinel, although the
    // second record is well formed.
    const Case cases[] = {
        {"one record a line", "3;\n1,2,3,4,5,6\n7,8,9,10,11,12\n13,14,15,16,17,18\n", 3, counting(1), counting(7),
         counting(13)},
        {"any separator, blanks before it, records on one line",
         "3 |1 ;2 ;3 /4 :5 ,6 7,8,9,10,11,12\t13;14;15;16;17;18", 3, counting(1), counting(7), counting(13)},
        {"no record ends the file early", "3;\n1,2,3,4,5,6\n", 3, counting(1), kNone, kNone},
        // faithful: a separator after the sixth value is read as the next record's first value,
        // which fails the stream; the points after the first keep what they held.
        {"a separator after each record", "3;\n1,2,3,4,5,6,\n7,8,9,10,11,12,\n13,14,15,16,17,18,\n", 3, counting(1),
         kNone, kNone},
        {"a malformed value",
         "2;\n1,2,x,4,5,6\n7,8,9,10,11,12\n",
         2,
         {1, 2, kUntouched, kUntouched, kUntouched, kUntouched},
         kNone,
         kNone},
        {"no points", "0;", 0, kNone, kNone, kNone},
        {"a count without a separator", "0", 0, kNone, kNone, kNone},
    };
    AssetsDir dir;
    BoundMachine b{dir.config()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("path.spl", c.text);
        // Needed before each load: splinePath outlives the loop pass, so the points of the
        // previous case would otherwise show through where this one should leave entries
        // unwritten.
        fillPath(kUntouched);
        // No case expects -1, so a load that never delivered a count can't match by chance.
        int32_t count = -1;
        // runReader reports an exit made by the reader in its result, so a rejected file shows up
        // as run.exited and the test can go on to judge it.
        const auto run = runReader(b, [&] { count = assets::loadSplinePath("data\\path.spl"); });
        ASSERT_FALSE(run.exited) << run.out;
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(point(0), c.point0);
        EXPECT_EQ(point(1), c.point1);
        EXPECT_EQ(point(2), c.point2);
        // Index 3 lies past the largest count in the table, so this holds for every case and
        // catches a write beyond the announced points.
        EXPECT_EQ(point(3), kNone);
    }
    // Checked once after the loop: even the damaged paths are tolerated without a word of output.
    EXPECT_EQ(b.host.out, "");
}

TEST(SplinePath, AShorterPathLeavesTheLongerOnesPointsAndTwoHundredFit)
{
    AssetsDir dir;
    BoundMachine b{dir.config()};
    std::string longest = "200;\n";
    for (int i = 0; i < 200; ++i) {
        // Value v of point i is i * 10 + v, so no two values in the file are equal and a misplaced
        // one shows. Point 199 holds 1990 to 1995.
        for (int v = 0; v < 6; ++v) longest += std::to_string(i * 10 + v) + (v < 5 ? "," : "\n");
    }
    dir.write("long.spl", longest);
    dir.write("short.spl", "1;\n-1,-2,-3,-4,-5,-6\n");
    fillPath(kUntouched);
    int32_t longCount = 0, shortCount = 0;
    // The order matters: the short path has to load second, over the long one. It replaces point 0
    // and must leave point 1 at the long path's 10 to 15.
    runReader(b, [&] {
        longCount = assets::loadSplinePath("data\\long.spl");
        shortCount = assets::loadSplinePath("data\\short.spl");
    });
    EXPECT_EQ(longCount, 200);
    EXPECT_EQ(shortCount, 1);
    EXPECT_EQ(point(0), (std::array<float, 6>{-1, -2, -3, -4, -5, -6}));
    EXPECT_EQ(point(1), (std::array<float, 6>{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(point(199), (std::array<float, 6>{1990, 1991, 1992, 1993, 1994, 1995}));
}

TEST(AssetFailures, SplinePathsThatCannotBeReadExitWithOne)
{
    struct Case {
        const char* what;
        const char* text;
    };
    // The last two rows sit just outside the accepted range: 0 and 200 points load in the tests
    // above, -1 and 201 are refused.
    const Case cases[] = {
        {"an empty file", ""},
        {"a word for the count", "many;\n1,2,3,4,5,6\n"},
        {"a negative count", "-1;\n"},
        {"more points than fit", "201;\n"},
    };
    AssetsDir dir;
    BoundMachine b{dir.config()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("path.spl", c.text);
        const auto run = runReader(b, [&] { assets::loadSplinePath("data\\path.spl"); });
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "Invalid spline path!\n");
        EXPECT_EQ(run.err, "");
    }
    // No such file was written to the folder, so this fails at opening and not at parsing. The
    // message differs and repeats the DOS path as it was passed in, but the status is the same 1.
    const auto run = runReader(b, [&] { assets::loadSplinePath("data\\missing.spl"); });
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Unable to open data\\missing.spl\n");
}

// One triangle at z = 1 with three vertices and three normals along z. The text closes the
// MeshNormals block but not the Mesh block, so a load that succeeds doesn't depend on the outer
// brace.
const char* const kSmallMesh =
    "xof 0303txt 0032\n\n\n\n\n\n\n\n Mesh {\n"
    "  3;\n  0.0;0.0;1.0;,\n  1.0;0.0;1.0;,\n  0.0;1.0;1.0;;\n"
    "  1;\n  3;0,1,2;;\n"
    "  MeshNormals {\n  3;\n  0;0;1;,\n  0;0;1;,\n  0;0;1;;\n }\n";

TEST(SceneAssets, LoadTwoCopiesTheTextureThePathAndPutThePaletteOnTheDac)
{
    AssetsDir dir;
    BoundMachine b{dir.config()};
    dir.write("ship.x", kSmallMesh);
    std::vector<uint8_t> texels(65536);
    // 251 doesn't divide 256, so texels 256 bytes apart differ (texel 0 is 0, texel 256 is 5), and
    // a block copied to the wrong 256-byte row would not compare equal.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i % 251);
    dir.write("skin.raw", texels);
    std::string palette;
    for (int i = 0; i < 256; ++i) palette += std::to_string(i) + " " + std::to_string(255 - i) + " 255\n";
    dir.write("skin.pal", palette);
    dir.write("path.spl", "2;\n0,0,5,0,0,0\n1,1,6,0.5,0.25,0.125\n");

    // The texture is named without an extension; the loader takes both skin.raw and skin.pal from
    // that one name.
    const auto run = runReader(b, [] { assets::loadSceneAssets("data\\ship.x", "data\\skin", "data\\path.spl"); });
    ASSERT_FALSE(run.exited) << run.out;
    // Fatal on purpose, since the lines below dereference these pointers.
    ASSERT_TRUE(assets::sourceObject && assets::workObject && assets::faceOrder);
    EXPECT_NE(assets::sourceObject.get(), assets::workObject.get());
    // Distinct objects are not enough: the vertex arrays must be separate too, or a change to the
    // work copy's vertices would reach the source.
    EXPECT_NE(assets::sourceObject->vertices.get(), assets::workObject->vertices.get());
    EXPECT_EQ(assets::workObject->vertexCount, 3);
    EXPECT_EQ(assets::workObject->faceCount, 1);
    // Compares raw bytes, so it covers every member of the face without naming them.
    EXPECT_EQ(std::memcmp(&assets::sourceObject->faces[0], &assets::workObject->faces[0], sizeof(assets::Face3D)), 0);
    EXPECT_EQ(splinePath.pointCount, 2);
    EXPECT_EQ(splinePath.angleC[1], 0.125f);
    EXPECT_TRUE(std::equal(texels.begin(), texels.end(), assets::sceneTexture.texels.begin()));
    for (int i = 0; i < 256; ++i) {
        const auto& p = assets::sceneTexture.palette;
        // Both sides hold the scaled 6-bit values, three palette bytes per entry, so entry 2 is
        // compared with bytes 6, 7 and 8.
        ASSERT_EQ(b.machine.dac().entry(i), (pc::Rgb6{p[3 * i], p[3 * i + 1], p[3 * i + 2]})) << i;
    }
    // Checks the scaling against fixed numbers: the file's last triplet, 255 0 255, becomes 63 0
    // 63 when 8 bits are cut to 6.
    EXPECT_EQ(b.machine.dac().entry(255), (pc::Rgb6{63, 0, 63}));

    assets::freeSceneAssets();
    EXPECT_FALSE(assets::sourceObject || assets::workObject || assets::faceOrder);
    EXPECT_EQ(splinePath.pointCount, 2) << "the path and the texture stay until the next load";
    EXPECT_EQ(assets::sceneTexture.texels[300], texels[300]);
}

TEST(GeneratedData, EveryPictureAndPaletteLoadsWithTheCountTheShowReads)
{
    // Fatal, so a build without the generated data stops here with a hint and not with a string of
    // failed loads.
    ASSERT_FALSE(testing_support::generatedDataDir().empty())
        << "no generated data/ folder; build the data target or set VEXALINE_DATA_DIR";
    BoundMachine b{testing_support::generatedDataConfig()};
    struct Raw {
        const char* name;
        size_t count;
    };
    const Raw raws[] = {
        {"data\\intropic.raw", 921600}, {"data\\vexaline.raw", 64000}, {"data\\wormhole.raw", 65536},
        {"data\\bump.raw", 64000},      {"data\\b_coding.raw", 33600}, {"data\\b_music.raw", 33600},
        {"data\\b_art.raw", 33600},     {"data\\colblob.raw", 65536},  {"data\\dragon.raw", 144000},
        {"data\\envmap.raw", 65536},    {"data\\flare.raw", 65536},    {"data\\fractal.raw", 65536},
    };
    for (const Raw& raw : raws) {
        SCOPED_TRACE(raw.name);
        std::vector<uint8_t> picture(raw.count + 1, 0xAB);
        const auto run = runReader(b, [&] { assets::loadRawPicture(raw.name, picture.data(), raw.count); });
        ASSERT_FALSE(run.exited) << run.out;
        // Reads the same file again without the show's loader, as an independent reference. The
        // size check proves that the count the show asks for is the whole file.
        const std::vector<uint8_t> file = testing_support::readBytes(*pc::resolveDosPath(raw.name));
        EXPECT_EQ(file.size(), raw.count);
        EXPECT_TRUE(std::equal(file.begin(), file.end(), picture.begin()));
    }
    for (const char* name : {"data\\vexaline.pal", "data\\wormhole.pal", "data\\colblob.pal", "data\\envmap.pal",
                             "data\\flare.pal", "data\\fractal.pal", "data\\dragon.pal"}) {
        SCOPED_TRACE(name);
        display::Palette palette;
        // 0xEE is 238, above the 6-bit limit of 63, so an entry the loader skipped fails the range
        // check below.
        palette.fill(0xEE);
        const auto run = runReader(b, [&] { assets::loadTextPalette(name, palette); });
        ASSERT_FALSE(run.exited) << run.out;
        EXPECT_TRUE(std::all_of(palette.begin(), palette.end(), [](uint8_t v) { return v <= 63; }));
        // Exactly 768 numbers: the last entry is not a repeat of a short file's last triplet.
        int numbers = 0, value;
        std::ifstream file(*pc::resolveDosPath(name));
        while (file >> value) ++numbers;
        EXPECT_EQ(numbers, 768);
    }
}

TEST(GeneratedData, EveryMeshLoadsWithUnitNormalsAndTheFourScenesLoadTheirAssets)
{
    ASSERT_FALSE(testing_support::generatedDataDir().empty())
        << "no generated data/ folder; build the data target or set VEXALINE_DATA_DIR";
    BoundMachine b{testing_support::generatedDataConfig()};
    for (const char* name : {"data\\blob.x", "data\\blob2.x", "data\\spikboll.x", "data\\orri.x", "data\\boll.x"}) {
        SCOPED_TRACE(name);
        assets::Object3D o;
        const auto run = runReader(b, [&] { assets::loadObject(o, name); });
        ASSERT_FALSE(run.exited) << run.out;
        // Without this an empty mesh would pass, because the loop over the normals would have
        // nothing to check.
        EXPECT_GT(o.vertexCount, 0);
        EXPECT_GT(o.faceCount, 0);
        for (int i = 0; i < o.vertexCount; ++i) {
            const assets::Vertex3D& v = o.vertices[i];
            ASSERT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.0, 1e-3) << "vertex " << i;
        }
    }
    struct Scene {
        const char *object, *texture, *spline;
    };
    const Scene scenes[] = {
        {"data\\blob2.x", "data\\envmap", "data\\spline3.spl"},
        {"data\\spikboll.x", "data\\flare", "data\\spline4.spl"},
        {"data\\orri.x", "data\\colblob", "data\\spline1.spl"},
        {"data\\boll.x", "data\\fractal", "data\\spline2.spl"},
    };
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.object);
        const auto run = runReader(b, [&] { assets::loadSceneAssets(s.object, s.texture, s.spline); });
        ASSERT_FALSE(run.exited) << run.out;
        EXPECT_GT(splinePath.pointCount, 3);
        EXPECT_LE(splinePath.pointCount, 200);
        // Every point of the path was read: the file holds exactly pointCount records.
        const int32_t last = splinePath.pointCount - 1;
        // loadSceneAssets has already filled the path, so the sentinel goes in and the path alone
        // is loaded again; otherwise entries that were never read could not be told apart.
        fillPath(kUntouched);
        runReader(b, [&] { assets::loadSplinePath(s.spline); });
        // angleC is the sixth value of a record, so a value here means the last announced record
        // was read to its end.
        EXPECT_NE(splinePath.angleC[last], kUntouched);
        EXPECT_EQ(splinePath.positionX[last + 1], kUntouched);
        EXPECT_GT(splinePath.positionZ[last], 0);
        assets::freeSceneAssets();
    }
    EXPECT_EQ(b.host.out, "");
}

}  // namespace
