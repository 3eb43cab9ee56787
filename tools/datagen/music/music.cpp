/*
 * Composes the music, encodes it as XM and writes it to a folder that must already exist.
 */
#include "music.h"

#include <fstream>
#include <stdexcept>

#include "composition.h"

namespace datagen {

void writeMusicData(const std::filesystem::path& outDir)
{
    const std::vector<uint8_t> bytes = xm::encode(music::compose().module);
    const std::filesystem::path file = outDir / "veriviva.xm";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so the check below also catches late write errors.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace datagen
