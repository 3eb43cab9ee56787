#include "music.h"

namespace datagen {
void writeMusicData(const std::filesystem::path&) {}
}
