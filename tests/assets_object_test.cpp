// The mesh reader: positional reading of vertices, faces and normals, the load-time face
// values, the tolerated oddities, and every rejected file with its line and status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assets/object_loader.h"
#include "support/assets_fixtures.h"

namespace {

using assets::Object3D;
using testing_support::AssetsDir;
using testing_support::BoundMachine;
using testing_support::meshHeader;
using testing_support::runReader;

// A four-vertex, two-face mesh laid out the way exported files are, in three pieces so that
// a test can replace one.
struct MeshText {
    // The tests search this text for "// a test mesh" and "Mesh TestMesh", so both must stay in
    // the shared header.
    std::string header = meshHeader();
    // Each record is three numbers with a separator after each, then one terminator: "," between
    // records and ";" after the last. Vertex 3 differs from the others in each coordinate, so a
    // shifted reading shows.
    std::string vertices =
        "  4;\n"
        "  0.0;0.0;1.0;,\n"
        "  1.0;0.0;2.0;,\n"
        "  0.0;1.0;3.0;,\n"
        "  0.5;0.5;0.5;;\n";
    std::string faces =
        "  2;\n"
        "  3;0,1,2;,\n"
        "  3;1,3,2;;\n";
    // The opening line end is cut off with substr(1) in ToleratedLayouts, so it must stay a single
    // character. The face list after the four normals is not needed for loading; a case there ends
    // the file before it.
    std::string normals =
        "\n"
        "  MeshNormals {\n"
        "   4;\n"
        "   0.0;0.0;1.0;,\n"
        "   1.0;0.0;0.0;,\n"
        "   0.0;1.0;0.0;,\n"
        "   0.6;0.8;0.0;;\n"
        "   2;\n"
        "   3;0,1,2;,\n"
        "   3;1,3,2;;\n"
        "  }\n"
        " }\n"
        "}\n";
    std::string text() const { return header + vertices + faces + normals; }
};

// Changes the first occurrence only. Text that is not found is reported as a failure, because the
// case would otherwise run on an undamaged mesh. EXPECT is used since ASSERT cannot return from a
// function that has a result.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

struct Xyz {
    float x, y, z;
};

// EXPECT_FLOAT_EQ allows a few units in the last place and takes -0 and 0 as equal, which the "-0"
// record below relies on.
void expectNear(const Xyz& actual, const Xyz& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
}

Xyz position(const Object3D& o, int i) { return {o.vertices[i].x, o.vertices[i].y, o.vertices[i].z}; }
Xyz normal(const Object3D& o, int i) { return {o.vertices[i].nx, o.vertices[i].ny, o.vertices[i].nz}; }

TEST(ObjectLoader, ReadsCountsPositionsFacesNormalsAndTheLoadTimeFaceValues)
{
    AssetsDir dir;
    BoundMachine b{dir.config()};
    dir.write("mesh.x", MeshText{}.text());
    Object3D o;
    // The name is in capitals while the file was written as mesh.x: DOS names match without regard
    // to case.
    const auto run = runReader(b, [&] { assets::loadObject(o, "DATA\\MESH.X"); });
    ASSERT_FALSE(run.exited) << run.out;
    ASSERT_EQ(o.vertexCount, 4);
    ASSERT_EQ(o.faceCount, 2);
    expectNear(position(o, 1), {1, 0, 2});
    expectNear(position(o, 3), {0.5f, 0.5f, 0.5f});
    expectNear(normal(o, 0), {0, 0, 1});
    expectNear(normal(o, 3), {0.6f, 0.8f, 0});
    // The file holds no screen position, so the field must come out of loading as 0 and not as
    // leftover memory.
    EXPECT_EQ(o.vertices[0].screenX, 0);

    const assets::Face3D& f0 = o.faces[0];
    EXPECT_EQ(f0.vertex0, 0);
    EXPECT_EQ(f0.vertex1, 1);
    EXPECT_EQ(f0.vertex2, 2);
    // A = (0,0,1), B = (1,0,2), C = (0,1,3): (C - B) x (A - B) for x and y, (A - B) x (C - B) for z.
    EXPECT_FLOAT_EQ(f0.normalX, -1);
    EXPECT_FLOAT_EQ(f0.normalY, -2);
    // The z part has its operands swapped. (C - B) x (A - B) would give -1 * 0 - 1 * -1 = 1 here,
    // so the stored value is -1. The normal is not scaled to length 1.
    EXPECT_FLOAT_EQ(f0.normalZ, -1);
    // The depth is the mean z of the three corners: (1 + 2 + 3) / 3 = 2.
    EXPECT_FLOAT_EQ(f0.depth, 2);
    const assets::Face3D& f1 = o.faces[1];
    EXPECT_EQ(f1.vertex1, 3);
    // A = (1,0,2), B = (0.5,0.5,0.5), C = (0,1,3).
    EXPECT_FLOAT_EQ(f1.normalX, 2);
    EXPECT_FLOAT_EQ(f1.normalY, 2);
    // The corners (1,0), (0.5,0.5) and (0,1) lie on one line when seen along z, so the z part
    // vanishes.
    EXPECT_FLOAT_EQ(f1.normalZ, 0);
    // The z values 2, 0.5 and 3 add up to 5.5. The factor is one third rounded to a float, as the
    // test expects the sum to be multiplied and not divided by 3.
    EXPECT_FLOAT_EQ(f1.depth, 5.5f * 0.33333334f);
}

TEST(ObjectLoader, AnyNonBlankCharacterSeparatesAndAMissingSeparatorShiftsTheReading)
{
    struct Case {
        const char* record;
        Xyz expected;
    };
    // The reader goes by position: after each number it skips blanks and line ends and takes one
    // character, whatever it is, as the separator. In the last case the "2" of "2.0" is that
    // character, and ".0" is then read as y.
    const Case cases[] = {
        {"  1.0;2.0;3.0;,\n", {1, 2, 3}},
        {"  1.0|2.0|3.0|/\n", {1, 2, 3}},
        {"  1.0 ; 2.0 ; 3.0 ; ,\n", {1, 2, 3}},
        {"  1.0\n;\n2.0\n  ;3.0;\n,\n", {1, 2, 3}},
        {"  1e1;-2.5E-1;+3;,\n", {10, -0.25f, 3}},
        {"  1.;.5;-0;,\n", {1, 0.5f, 0}},
        // faithful: the 2 and the 3 are taken as separators, and .0 is read after each.
        {"  1.0 2.0 3.0;;\n", {1, 0, 0}},
    };
    AssetsDir dir;
    BoundMachine b{dir.config()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        MeshText mesh;
        mesh.vertices = replaced(mesh.vertices, "  0.0;0.0;1.0;,\n", c.record);
        dir.write("mesh.x", mesh.text());
        Object3D o;
        const auto run = runReader(b, [&] { assets::loadObject(o, "data\\mesh.x"); });
        ASSERT_FALSE(run.exited) << run.out;
        expectNear(position(o, 0), c.expected);
        // The vertex after the changed record must be intact. It shows that the record used up
        // exactly its three separators and its terminator, even where its own values were misread.
        expectNear(position(o, 1), {1, 0, 2});
    }
}

TEST(ObjectLoader, ToleratedLayouts)
{
    struct Case {
        const char* what;
        std::string text;
        int32_t vertices, faces;
        // The vertex whose normal is compared, or -1 where the mesh has no vertices to look at.
        int normalOf;
        Xyz expectedNormal;
    };
    MeshText noVertices;
    noVertices.vertices = "  0; and the rest of this line is skipped\n";
    noVertices.faces = "  0;\n";
    noVertices.normals = "  MeshNormals {\n  0;\n  0;\n }\n";
    MeshText commentN;
    // The comment line takes the place of the blank first line. From its N on, the reading is one
    // line early: the count 4 lands in x of normal 0 and the next two values, 0.0 and 0.0, in y
    // and z, which gives (4, 0, 0).
    commentN.normals = "\n  // Next the normals\n" + commentN.normals.substr(1);
    MeshText moreNormals;
    // The count line still says 4 while five records follow. Normal 3 must keep its own values and
    // not those of the extra record.
    moreNormals.normals = replaced(moreNormals.normals, "0.6;0.8;0.0;;", "0.6;0.8;0.0;,\n  9.0;9.0;9.0;;");
    MeshText badNormal;
    // Normal 2 is the broken one, but normal 3 is checked: reading stops at the word, so later
    // normals keep their zeros. A malformed vertex, in contrast, ends the program.
    badNormal.normals = replaced(badNormal.normals, "   0.0;1.0;0.0;,", "   zero;1.0;0.0;,");
    MeshText longestHeaderLine;
    // Two slashes and 76 dashes make 78 characters, the longest header line that loads; the
    // failure cases below show that 79 is rejected.
    longestHeaderLine.header = replaced(longestHeaderLine.header, "// a test mesh", "//" + std::string(76, '-'));
    // The last record without its separator and terminator, then the end of the file.
    const std::string lastNormal = "0.6;0.8;0.0";
    // The cut falls right after the z of normal 3. The two calls to text() build equal strings, so
    // a position found in one is valid in the other.
    const std::string endsAtLastZ = MeshText{}.text().substr(0, MeshText{}.text().find(lastNormal) + lastNormal.size());
    MeshText noFinalLineEnd;
    noFinalLineEnd.normals = "  MeshNormals {\n   4;\n   0;0;1;,1;0;0;,0;1;0;,1;0;0;;";

    std::string dosLineEnds;
    // With the CR the longest header line has 79 characters before its line feed, so this case
    // shows that the CR does not count towards the limit.
    for (const char c : longestHeaderLine.text()) dosLineEnds += c == '\n' ? std::string("\r\n") : std::string(1, c);

    const Case cases[] = {
        {"a vertex count of 0", noVertices.text(), 0, 0, -1, {}},
        // faithful: the N of "Next" starts the normals, so the normal count is read as a value.
        {"an N in a comment moves the normals", commentN.text(), 4, 2, 0, {4, 0, 0}},
        {"more normals than vertices", moreNormals.text(), 4, 2, 3, {0.6f, 0.8f, 0}},
        {"a header line of 78 characters", longestHeaderLine.text(), 4, 2, 3, {0.6f, 0.8f, 0}},
        {"DOS line ends, with a header line of 78 characters before its CR", dosLineEnds, 4, 2, 3, {0.6f, 0.8f, 0}},
        {"the file ends right after the last normal", noFinalLineEnd.text(), 4, 2, 3, {1, 0, 0}},
        {"the file ends right after the last normal's z", endsAtLastZ, 4, 2, 3, {0.6f, 0.8f, 0}},
        {"the file ends after the last normal's z and one separator", endsAtLastZ + ";", 4, 2, 3, {0.6f, 0.8f, 0}},
        {"a normal that is not a number leaves the rest at 0", badNormal.text(), 4, 2, 3, {0, 0, 0}},
    };
    AssetsDir dir;
    BoundMachine b{dir.config()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("mesh.x", c.text);
        Object3D o;
        // A count left from earlier use must be overwritten, which shows most clearly in the case
        // with no vertices.
        o.vertexCount = 99;
        const auto run = runReader(b, [&] { assets::loadObject(o, "data\\mesh.x"); });
        ASSERT_FALSE(run.exited) << run.out;
        EXPECT_EQ(o.vertexCount, c.vertices);
        EXPECT_EQ(o.faceCount, c.faces);
        if (c.normalOf >= 0) expectNear(normal(o, c.normalOf), c.expectedNormal);
    }
    // Oddities are accepted silently: not one of the loads above may print a line.
    EXPECT_EQ(b.host.out, "");
}

TEST(ObjectLoader, TwoLoadsOfOneFileGiveEqualIndependentObjects)
{
    AssetsDir dir;
    BoundMachine b{dir.config()};
    dir.write("mesh.x", MeshText{}.text());
    Object3D first, second;
    runReader(b, [&] {
        assets::loadObject(first, "data\\mesh.x");
        assets::loadObject(second, "data\\mesh.x");
    });
    ASSERT_EQ(first.vertexCount, second.vertexCount);
    ASSERT_EQ(first.faceCount, second.faceCount);
    ASSERT_NE(first.vertices.get(), second.vertices.get());
    for (int i = 0; i < first.vertexCount; ++i) {
        // A comparison of raw bytes also covers the fields the file does not supply, so these must
        // be set the same way in both loads.
        EXPECT_EQ(std::memcmp(&first.vertices[i], &second.vertices[i], sizeof(assets::Vertex3D)), 0);
    }
    for (int i = 0; i < first.faceCount; ++i) {
        EXPECT_EQ(std::memcmp(&first.faces[i], &second.faces[i], sizeof(assets::Face3D)), 0);
    }
    // Writing to one object must not show in the other, whose values stay as the file gave them: x
    // = 0 and vertex0 = 0.
    first.vertices[0].x = 42;
    first.faces[0].vertex0 = 3;
    EXPECT_EQ(second.vertices[0].x, 0);
    EXPECT_EQ(second.faces[0].vertex0, 0);

    // Loading again into a used record replaces its arrays.
    runReader(b, [&] { assets::loadObject(first, "data\\mesh.x"); });
    // The 42 written above is gone, so the second load did not keep the old vertex values.
    EXPECT_EQ(first.vertices[0].x, 0);
}

TEST(AssetFailures, BrokenObjectFilesPrintTheirLineAndExitWithOne)
{
    const MeshText good;
    // The pointer to member lets one helper damage any of the three pieces. It works on a copy of
    // the good mesh, so each case has just one thing wrong.
    auto with = [&](std::string MeshText::*piece, const std::string& from, const std::string& to) {
        MeshText mesh = good;
        mesh.*piece = replaced(mesh.*piece, from, to);
        return mesh.text();
    };
    const std::string text = good.text();
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // Limits are tested at their first bad value: index 4 with four vertices, and 79 header
    // characters. The count 2000000000 still fits an int32, so it has to be rejected against the
    // file's size and not as a malformed number. The last normal needs its z: the cut after
    // "0.6;0.8;", 8 characters, is rejected.
    const Case cases[] = {
        {"a header line of 79 characters", with(&MeshText::header, "// a test mesh", "//" + std::string(77, '-')),
         "Invalid object!\n"},
        {"too few header lines", text.substr(text.find("Mesh TestMesh")), "Invalid object!\n"},
        {"an empty file", "", "Invalid object!\n"},
        {"a word for the vertex count", with(&MeshText::vertices, "  4;", "  four;"), "Invalid object!\n"},
        {"a negative vertex count", with(&MeshText::vertices, "  4;", "  -4;"), "Invalid object!\n"},
        {"a vertex count the file cannot hold", with(&MeshText::vertices, "  4;", "  2000000000;"),
         "Invalid object!\n"},
        {"a malformed vertex", with(&MeshText::vertices, "0.0;1.0;3.0;,", "0.0;1.0;;,"), "Invalid object!\n"},
        {"a negative face count", with(&MeshText::faces, "  2;", "  -2;"), "Invalid object!\n"},
        {"a face count the file cannot hold", with(&MeshText::faces, "  2;", "  2000000000;"), "Invalid object!\n"},
        {"a four-corner face", with(&MeshText::faces, "3;1,3,2;;", "4;1,3,2,0;;"),
         "Only 3-point faces are allowed!\n\n"},
        {"a two-corner face", with(&MeshText::faces, "3;0,1,2;,", "2;0,1,2;,"), "Only 3-point faces are allowed!\n\n"},
        {"a face index of V", with(&MeshText::faces, "3;1,3,2;;", "3;1,4,2;;"), "Invalid object!\n"},
        {"a negative face index", with(&MeshText::faces, "3;0,1,2;,", "3;0,-1,2;,"), "Invalid object!\n"},
        {"a malformed face", with(&MeshText::faces, "3;0,1,2;,", "3;0,x,2;,"), "Invalid object!\n"},
        {"the file ends in the faces", text.substr(0, text.find("3;1,3")), "Invalid object!\n"},
        {"no capital N after the faces", with(&MeshText::normals, "MeshNormals", "meshnormals"), "Invalid object!\n"},
        {"the file ends inside the normals", text.substr(0, text.find("   0.6;0.8")), "Invalid object!\n"},
        {"the file ends before the last normal's z", text.substr(0, text.find("0.6;0.8;") + 8), "Invalid object!\n"},
        {"a line longer than any line of a mesh, in the vertices",
         with(&MeshText::vertices, "1.0;0.0;2.0;,", "1.0;0.0;" + std::string(70000, ' ') + "2.0;,"),
         "Invalid object!\n"},
        {"a line longer than any line of a mesh, after the last normal",
         with(&MeshText::normals, "0.6;0.8;0.0;;", "0.6;0.8;0.0;" + std::string(70000, ' ') + ";"),
         "Invalid object!\n"},
    };
    AssetsDir dir;
    BoundMachine b{dir.config()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("mesh.x", c.text);
        Object3D o;
        const auto run = runReader(b, [&] { assets::loadObject(o, "data\\mesh.x"); });
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 1);
        // The whole output is compared, so a second message or a missing line end fails the case.
        EXPECT_EQ(run.out, c.message);
        EXPECT_EQ(run.err, "");
    }
    Object3D o;
    // No such file was written. The line differs from the ones for broken content and repeats the
    // path as the caller gave it.
    const auto run = runReader(b, [&] { assets::loadObject(o, "data\\missing.x"); });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Unable to open data\\missing.x\n");
}

}  // namespace
