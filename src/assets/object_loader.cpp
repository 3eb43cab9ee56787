// The mesh reader reads by position, not by the .x format's keywords: nine header lines, the
// vertex list, the face list, then the normals from the line after the first capital N.
#include "assets/object_loader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "assets/text_stream.h"
#include "pc/bus.h"

namespace assets {

namespace {

constexpr int kHeaderLines = 9;

[[noreturn]] void invalidObject()
{
    pc::printOut("Invalid object!\n");
    pc::exitProgram(1);
}

// x, separator, y, separator, z, separator, and the record's terminator. Whether the three
// numbers were read: the separators after z may be missing at the file's end.
bool readTriple(std::istream& in, float& x, float& y, float& z)
{
    readValue(in, x);
    readSeparator(in);
    readValue(in, y);
    readSeparator(in);
    const bool read = readValue(in, z);
    readSeparator(in);
    readSeparator(in);
    return read;
}

// A count and its separator. A negative count is no mesh.
int32_t readCount(std::istream& in)
{
    int32_t count = 0;
    readValue(in, count);
    readSeparator(in);
    if (in.fail() || count < 0) invalidObject();
    return count;
}

// Records go into growing storage rather than an array of the stated count, so a count the
// file cannot back up fails on the file's end instead of on a huge allocation.
std::vector<Vertex3D> readVertices(std::istream& in, int32_t count)
{
    std::vector<Vertex3D> vertices;
    for (int32_t i = 0; i < count; ++i) {
        Vertex3D& v = vertices.emplace_back();
        readTriple(in, v.x, v.y, v.z);
        pc::stillWorking();
        // A failed stream cannot read the face count that comes next.
        if (in.fail()) invalidObject();
    }
    return vertices;
}

std::vector<Face3D> readFaces(std::istream& in, int32_t count, int32_t vertexCount)
{
    std::vector<Face3D> faces;
    for (int32_t i = 0; i < count; ++i) {
        Face3D& f = faces.emplace_back();
        pc::stillWorking();
        int32_t corners = 0;
        const bool cornersRead = readValue(in, corners);
        readSeparator(in);
        readValue(in, f.vertex0);
        readSeparator(in);
        readValue(in, f.vertex1);
        readSeparator(in);
        readValue(in, f.vertex2);
        readSeparator(in);
        readSeparator(in);
        if (cornersRead && corners != 3) {
            pc::printOut("Only 3-point faces are allowed!\n\n");
            pc::exitProgram(1);
        }
        // A failed stream would never find the normals; a corner outside the vertex list
        // would send the face values outside the vertex array.
        if (in.fail()) invalidObject();
        for (const int32_t index : {f.vertex0, f.vertex1, f.vertex2})
            if (index < 0 || index >= vertexCount) invalidObject();
    }
    return faces;
}

// The normals start on the line after the line of the first capital N. faithful: wherever
// that N stands, in a comment or a name as much as in the normals' own heading.
void findNormals(std::istream& in)
{
    for (;;) {
        const int c = in.get();
        if (c == 'N') break;
        // Without an N the search would never end.
        if (c == std::istream::traits_type::eof()) invalidObject();
    }
    skipLine(in);
    skipLine(in);  // the normal count, which is not used
}

// The load-time face values, in double precision like the transforms' sums and products.
void computeFaceValues(const Vertex3D* vertices, Face3D& face)
{
    const Vertex3D& a = vertices[face.vertex0];
    const Vertex3D& b = vertices[face.vertex1];
    const Vertex3D& c = vertices[face.vertex2];
    const double ax = a.x, ay = a.y, az = a.z;
    const double bx = b.x, by = b.y, bz = b.z;
    const double cx = c.x, cy = c.y, cz = c.z;
    face.normalX = float((cy - by) * (az - bz) - (ay - by) * (cz - bz));
    face.normalY = float((cz - bz) * (ax - bx) - (az - bz) * (cx - bx));
    face.normalZ = float((cy - by) * (ax - bx) - (ay - by) * (cx - bx));
    face.depth = float((az + bz + cz) * double(0.33333334f));
}

}  // namespace

void loadObject(Object3D& object, const char* fileName)
{
    TextFile file(fileName);
    object.vertexCount = 0;
    object.faceCount = 0;
    object.vertices.reset();
    object.faces.reset();
    if (!file.opened()) {
        pc::printOut("Unable to open %s\n", fileName);
        pc::exitProgram(1);
    }
    // Bigger than any mesh the show could hold.
    if (file.tooLarge()) invalidObject();
    std::istream& in = file.stream();

    for (int line = 0; line < kHeaderLines; ++line) skipLine(in);
    const int32_t vertexCount = readCount(in);
    std::vector<Vertex3D> vertices = readVertices(in, vertexCount);
    skipLine(in);
    const int32_t faceCount = readCount(in);
    std::vector<Face3D> faces = readFaces(in, faceCount, vertexCount);

    findNormals(in);
    int32_t normalsRead = 0;
    for (Vertex3D& v : vertices) {
        if (readTriple(in, v.nx, v.ny, v.nz)) ++normalsRead;
        pc::stillWorking();
    }
    // The file ended before every vertex had its normal; a file may end right after the last
    // normal's z. A normal that is not a number is let through, as it always was: it and the
    // normals after it stay 0.
    if (normalsRead < vertexCount && in.eof()) invalidObject();
    // A line longer than any line of a mesh, or a read error: what was read cannot be trusted.
    if (file.stoppedEarly()) invalidObject();

    object.vertexCount = vertexCount;
    object.faceCount = faceCount;
    object.vertices = std::make_unique<Vertex3D[]>(size_t(vertexCount));
    object.faces = std::make_unique<Face3D[]>(size_t(faceCount));
    std::copy(vertices.begin(), vertices.end(), object.vertices.get());
    for (int32_t i = 0; i < faceCount; ++i) {
        object.faces[i] = faces[i];
        computeFaceValues(object.vertices.get(), object.faces[i]);
    }
}

}  // namespace assets
