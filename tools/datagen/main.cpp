// Writes every file the show reads into one folder, the same bytes on every run.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "images/images.h"
#include "music/music.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: datagen OUTPUT_DIR\n");
        return 2;
    }
    try {
        const std::filesystem::path out = argv[1];
        std::filesystem::create_directories(out);
        datagen::writeImageData(out);
        datagen::writeMusicData(out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "datagen: %s\n", e.what());
        return 1;
    }
    return 0;
}
