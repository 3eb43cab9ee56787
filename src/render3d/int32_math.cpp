#include "render3d/int32_math.h"

#include <cmath>

namespace render3d {

namespace {

std::array<double, kReciprocalCount> reciprocalsAbove()
{
    std::array<double, kReciprocalCount> values{};
    // A count of 0 steps by the whole difference, as a count of 1 does.
    for (int64_t count = 0; count < kReciprocalCount; ++count) {
        double r = 1.0 / double(count == 0 ? 1 : count);
        for (int ulp = 0; ulp < 3; ++ulp) r = std::nextafter(r, 2.0);
        values[size_t(count)] = r;
    }
    return values;
}

}  // namespace

const std::array<double, kReciprocalCount> kReciprocalAbove = reciprocalsAbove();

}  // namespace render3d
