#pragma once
// Height maps of the bump-mapped credits: the ground relief and the three lettering plates.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace datagen {

// The ground stays below this and the lettering below 255 minus it, so that adding a plate
// to the ground never saturates and the bevels keep their slopes.
inline constexpr int kGroundMax = 110;
inline constexpr int kLetterHeight = 140;

std::vector<uint8_t> makeGroundRelief();                                                  // 320x200
std::vector<uint8_t> makeCreditPlate(const std::string& role, const std::string& names);  // 280x120

void writeReliefs(const std::filesystem::path& dir);

}  // namespace datagen
