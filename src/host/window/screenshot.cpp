#include "screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/common/png_writer.h"
#include "host/platform/platform.h"

namespace host {

namespace {
// Where the numbers end: the names keep their four digits.
constexpr int kLastScreenshot = 9999;
}  // namespace

void Screenshots::save(const pc::Picture& picture, int64_t frame)
{
    // The next free number. The file is made new, never opened through a name that is there, a
    // link included.
    char name[32];
    std::FILE* f = nullptr;
    while (!f) {
        if (lastTried_ >= kLastScreenshot) {
            std::fprintf(stderr,
                         "vexaline: cannot save the picture: vexaline-0001.png to vexaline-%04d.png are taken\n",
                         kLastScreenshot);
            return;
        }
        std::snprintf(name, sizeof name, "vexaline-%04d.png", ++lastTried_);
        f = platform::createNewFile(name);
        if (!f && errno != EEXIST) {
            std::fprintf(stderr, "vexaline: cannot write %s: %s\n", name, std::strerror(errno));
            return;
        }
    }
    std::string why;
    bool written = host::writePng(f, picture.rgb, picture.width, picture.height, why);
    if (std::fclose(f) != 0 && written) {
        written = false;
        why = std::strerror(errno);
    }
    if (!written) {
        // Half a picture is none; the file is the one just made.
        std::error_code ec;
        std::filesystem::remove(name, ec);
        std::fprintf(stderr, "vexaline: cannot write %s: %s\n", name, why.c_str());
        return;
    }
    const std::string what =
        frame > 0 ? "display frame " + std::to_string(frame) : std::string("the screen after the show");
    std::fprintf(stderr, "vexaline: saved %s (%s, %dx%d)\n", name, what.c_str(), picture.width, picture.height);
}

}  // namespace host
