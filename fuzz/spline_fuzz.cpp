// The flight-path loader on any file.
#include "assets/scene_assets.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::writeInput(data, size, ".spl");
    fuzz::survive([&] {
        const int32_t points = assets::loadSplinePath(path.c_str());
        // The loader itself refuses counts outside 0 to 200, so one returned out of range means
        // its check broke.
        if (points < 0 || points > assets::kMaxSplinePoints) __builtin_trap();
    });
    return 0;
}
