// The mesh loader on any file.
#include "assets/object_loader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::writeInput(data, size, ".x");
    fuzz::survive([&] {
        assets::Object3D object;
        assets::loadObject(object, path.c_str());
        // What loaded must be safe to draw: every corner names a vertex.
        for (int32_t i = 0; i < object.faceCount; ++i)
            for (const int32_t v : {object.faces[i].vertex0, object.faces[i].vertex1, object.faces[i].vertex2})
                if (v < 0 || v >= object.vertexCount) __builtin_trap();
    });
    return 0;
}
