#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

namespace datagen {

// The sizes the desktop's icon theme is given, in pixels.
inline constexpr int kIconSizes[] = {32, 64, 128, 256};

// The icon at `size` (a divisor of the drawn size): each pixel the average of the block it
// covers, weighted by coverage so that the clear surround does not darken the rim.
std::vector<uint8_t> iconAt(int size);

// dir/NxN/apps/vexaline.png for every size, laid out as a hicolor icon theme.
void writeIcons(const std::filesystem::path& dir);

}  // namespace datagen
