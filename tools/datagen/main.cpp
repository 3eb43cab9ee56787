// Writes every file the show reads into one folder, the same bytes on every run; or, with
// --icons, the programs' icons drawn from the logo.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string_view>

#include "images/icons.h"
#include "images/images.h"
#include "music/music.h"

int main(int argc, char** argv)
{
    const bool icons = argc == 3 && std::string_view(argv[1]) == "--icons";
    if (argc != 2 && !icons) {
        std::fprintf(stderr, "usage: datagen OUTPUT_DIR | datagen --icons ICON_DIR\n");
        return 2;
    }
    try {
        if (icons) {
            datagen::writeIcons(argv[2]);
            return 0;
        }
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
