#pragma once
// The show's four flights in its order, each path with the object it carries: a path is made
// to keep its own object on screen. The show's scene table names the same pairs; a test of the
// show checks that the two agree.
namespace datagen {

struct Flight {
    const char* path;
    const char* object;
};

inline constexpr Flight kFlights[] = {
    {"spline3.spl", "blob2.x"}, {"spline4.spl", "spikboll.x"}, {"spline1.spl", "orri.x"}, {"spline2.spl", "boll.x"}};

}  // namespace datagen
