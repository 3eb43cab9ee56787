#pragma once
#include <filesystem>

namespace datagen {
// The music module, veriviva.xm.
void writeMusicData(const std::filesystem::path& outDir);
}  // namespace datagen
