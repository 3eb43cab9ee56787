// The text palette reader on any file.
#include "assets/raw_picture.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::writeInput(data, size, ".pal");
    fuzz::survive([&] {
        display::Palette palette{};
        assets::loadTextPalette(path.c_str(), palette);
    });
    return 0;
}
