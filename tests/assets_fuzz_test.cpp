// Every reader against broken input: random bytes, truncations and mutations of real files.
// Each either loads something consistent or ends the program with one of its own lines; under
// the sanitizer build this also shows that no read or write leaves its buffer.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "assets/object_loader.h"
#include "assets/raw_picture.h"
#include "assets/scene_assets.h"
#include "support/assets_fixtures.h"

namespace {

using testing_support::AssetsDir;
using testing_support::BoundMachine;
using testing_support::runReader;

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// One broken variant of `seed`, chosen by the generator.
Bytes variant(const Bytes& seed, std::mt19937& random)
{
    // An index from 0 to n - 1. For n = 0 it gives 0, since the modulo would divide by zero.
    auto below = [&](size_t n) { return n == 0 ? size_t(0) : size_t(random() % n); };
    // The first two are the ends of the int32 range, 99999999999 lies beyond it, and 1e40 is too
    // large for a float. "3;0,1,2;;" is a whole face record, which puts the records after it out
    // of step with their count.
    static const std::string kTokens[] = {"2147483647", "-2147483648", "99999999999", "-1", "0",  "1e40",     "-",
                                          "N",          ";;",          "\n",          ".",  "4;", "3;0,1,2;;"};
    // The array also holds the string's closing zero, so the pick below uses sizeof minus 1.
    static const char kCharacters[] = "0123456789-+.;,eEN \n\t";
    Bytes out = seed;
    switch (random() % 5) {
    case 0:  // cut short
        // The new length runs from 0 to the full size, so a variant may be empty or, now and then,
        // the seed unchanged.
        out.resize(below(seed.size() + 1));
        break;
    case 1:  // a few random bytes
        for (int k = 0; k < 4 && !out.empty(); ++k) out[below(out.size())] = uint8_t(random());
        break;
    case 2:  // a few characters that mean something to the readers
        for (int k = 0; k < 4 && !out.empty(); ++k)
            out[below(out.size())] = uint8_t(kCharacters[below(sizeof kCharacters - 1)]);
        break;
    case 3: {  // an extreme number or a structural token dropped in
        const std::string& token = kTokens[below(std::size(kTokens))];
        // Inserting moves the rest of the file along instead of overwriting it. The + 1 lets the
        // token land after the last byte too; a "-" that lands before "4;" makes a negative count.
        out.insert(out.begin() + ptrdiff_t(below(out.size() + 1)), token.begin(), token.end());
        break;
    }
    default:  // noise
        // Only the length is drawn here, 0 to 599 bytes; nothing of the seed is left after the
        // loop.
        out.resize(below(600));
        for (uint8_t& b : out) b = uint8_t(random());
        break;
    }
    return out;
}

// A run that returned normally passes here, and its caller checks what was loaded. For one that
// ended the program, the whole output must equal one of the messages, so an extra line or a
// partial one fails as well.
void expectKnownExit(const testing_support::RunResult& run, const std::set<std::string>& messages, int status)
{
    if (!run.exited) return;
    EXPECT_EQ(run.status, status);
    EXPECT_TRUE(messages.count(run.out)) << run.out;
}

// Four vertices and two faces that share the edge 1-2. Valid indices are 0 to 3, so one digit
// changed to 4 or more is already out of range.
const std::string kSmallMesh =
    "xof 0303txt 0032\n\n\n\n\n\n\n\n Mesh {\n"
    "  4;\n  0.0;0.0;1.0;,\n  1.0;0.0;1.0;,\n  0.0;1.0;1.0;,\n 1;1;1;;\n"
    "  2;\n  3;0,1,2;,\n 3;1,3,2;;\n"
    "  MeshNormals {\n  4;\n  0;0;1;,\n  0;0;1;,\n  0;0;1;,\n 0;1;0;;\n }\n";

TEST(AssetRobustness, ObjectFilesLoadConsistentlyOrAreRejected)
{
    AssetsDir dir;
    BoundMachine b{dir.config()};
    // Each seed carries its number of rounds. The small mesh needs no generated data, so 600
    // rounds run even where blob.x is absent.
    std::vector<std::pair<Bytes, int>> seeds = {{bytesOf(kSmallMesh), 600}};
    if (const auto data = testing_support::generatedDataDir(); !data.empty())
        seeds.emplace_back(testing_support::readBytes(data / "blob.x"), 30);
    // The line for a file that does not open is left out on purpose: mesh.x is written before each
    // load, so that line would be a failure.
    const std::set<std::string> messages = {"Invalid object!\n", "Only 3-point faces are allowed!\n\n"};
    // A fixed seed makes each run draw the same variants, so a failing round can be repeated. An
    // added or removed draw changes the variants after it.
    std::mt19937 random(1997);
    int loaded = 0, rejected = 0;
    for (const auto& [seed, rounds] : seeds) {
        for (int round = 0; round < rounds; ++round) {
            dir.write("mesh.x", variant(seed, random));
            assets::Object3D o;
            const auto run = runReader(b, [&] { assets::loadObject(o, "data\\mesh.x"); });
            expectKnownExit(run, messages, 1);
            ++(run.exited ? rejected : loaded);
            if (run.exited) continue;
            // A count of 0 is accepted: an empty mesh is consistent. What matters is that each
            // face index points into the vertex array.
            ASSERT_GE(o.vertexCount, 0);
            ASSERT_GE(o.faceCount, 0);
            for (int i = 0; i < o.faceCount; ++i)
                for (int32_t index : {o.faces[i].vertex0, o.faces[i].vertex1, o.faces[i].vertex2})
                    ASSERT_TRUE(index >= 0 && index < o.vertexCount) << "round " << round << ", face " << i;
        }
    }
    // Both ways out are exercised, or the variants test nothing.
    EXPECT_GT(loaded, 50);
    EXPECT_GT(rejected, 50);
}

// Unlike meshes and paths, pictures and palettes have no content that ends the program: too few
// bytes or text without numbers must still load.
TEST(AssetRobustness, PalettesPicturesAndTexturesSurviveAnyBytes)
{
    AssetsDir dir;
    BoundMachine b{dir.config()};
    std::string palette;
    for (int i = 0; i < 256; ++i)
        palette += std::to_string(i) + " " + std::to_string(i) + " -" + std::to_string(i) + "\n";
    // Even with the longest token inserted the file stays far below the 65536 bytes of a texture,
    // so each round is also a short read.
    Bytes picture(4096);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i);
    std::mt19937 random(64000);
    auto texture = std::make_unique<assets::Texture>();
    for (int round = 0; round < 300; ++round) {
        dir.write("skin.pal", variant(bytesOf(palette), random));
        dir.write("skin.raw", variant(picture, random));
        const auto run =
            runReader(b, [&] { assets::loadTexture("data\\skin", texture->texels.data(), texture->palette); });
        ASSERT_FALSE(run.exited) << run.out;
    }
}

TEST(AssetRobustness, SplinePathsLoadAtMostTwoHundredPointsOrAreRejected)
{
    AssetsDir dir;
    BoundMachine b{dir.config()};
    std::vector<std::pair<Bytes, int>> seeds = {{bytesOf("3;\n1,2,3,4,5,6\n7,8,9,10,11,12\n13,14,15,16,17,18\n"), 400}};
    if (const auto data = testing_support::generatedDataDir(); !data.empty())
        seeds.emplace_back(testing_support::readBytes(data / "spline1.spl"), 200);
    std::mt19937 random(200);
    for (const auto& [seed, rounds] : seeds) {
        for (int round = 0; round < rounds; ++round) {
            dir.write("path.spl", variant(seed, random));
            int32_t count = -1;
            const auto run = runReader(b, [&] { count = assets::loadSplinePath("data\\path.spl"); });
            expectKnownExit(run, {"Invalid spline path!\n"}, 1);
            if (!run.exited) {
                // The count comes from the file, where a token may have made it huge or negative.
                // The result must stay within 0 to 200 whatever the file claims.
                ASSERT_TRUE(count >= 0 && count <= 200) << count;
            }
        }
    }
}

TEST(AssetRobustness, SceneAssetsFromBrokenFilesLoadOrEndTheProgram)
{
    AssetsDir dir;
    BoundMachine b{dir.config()};
    std::mt19937 random(4);
    Bytes texels(65536, 7);
    const std::set<std::string> objectMessages = {"Invalid object!\n", "Only 3-point faces are allowed!\n\n"};
    for (int round = 0; round < 100; ++round) {
        // Odd rounds break the mesh and keep the path whole, even rounds do the reverse, so an
        // exit can be traced to one of the two. The palette is broken in each round but must not
        // cause an exit.
        dir.write("ship.x", round % 2 ? variant(bytesOf(kSmallMesh), random) : bytesOf(kSmallMesh));
        dir.write("skin.raw", texels);
        dir.write("skin.pal", variant(bytesOf("63 0 255\n1 2 3\n"), random));
        dir.write("path.spl",
                  round % 2 ? bytesOf("1;0,0,5,0,0,0") : variant(bytesOf("2;0,0,5,0,0,0 1,1,1,1,1,1"), random));
        const auto run = runReader(b, [] { assets::loadSceneAssets("data\\ship.x", "data\\skin", "data\\path.spl"); });
        if (run.exited) {
            EXPECT_TRUE(objectMessages.count(run.out) || run.out == "Invalid spline path!\n") << run.out;
            EXPECT_EQ(run.status, 1);
        } else {
            ASSERT_TRUE(assets::workObject && assets::faceOrder);
            EXPECT_EQ(assets::workObject->faceCount, assets::sourceObject->faceCount);
        }
        // This runs after a rejected round as well, where loading stopped partway, so the next
        // round does not start with assets from this one.
        assets::freeSceneAssets();
    }
}

}  // namespace
