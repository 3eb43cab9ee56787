#include "images.h"

namespace datagen {
void writeImageData(const std::filesystem::path&) {}
}
