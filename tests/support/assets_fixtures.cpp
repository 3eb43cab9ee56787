/*
 * Gives reader tests their surroundings: a scratch drive for small inputs, or the generated folder
 * when it is there, each turned into a configuration that opens files through the platform layer.
 * A machine built from it goes with the reader to runReader, which turns a program exit into a
 * result.
 */
#include "support/assets_fixtures.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "host/platform/platform.h"
#include "pc/machine.h"

namespace testing_support {

namespace fs = std::filesystem;

AssetsDir::AssetsDir() { fs::create_directories(scratch.path / "data"); }

pc::MachineConfig AssetsDir::config() const
{
    pc::MachineConfig config;
    config.driveRoot = scratch.path;
    // Opened as the programs open them.
    config.openFile = platform::openRegularFile;
    return config;
}

fs::path AssetsDir::write(std::string_view name, std::string_view content) const
{
    const fs::path path = scratch.path / "data" / fs::path(name);
    // The temporary stream closes at the end of this statement, so its buffer is flushed before
    // the path is returned.
    std::ofstream(path, std::ios::binary).write(content.data(), std::streamsize(content.size()));
    return path;
}

fs::path AssetsDir::write(std::string_view name, const std::vector<uint8_t>& content) const
{
    return write(name, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

fs::path generatedDataDir()
{
    const char* env = std::getenv("VEXALINE_DATA_DIR");
    // A variable set to nothing counts as unset.
    const fs::path dir = env && *env ? fs::path(env) : fs::path(VEXALINE_DATA);
    std::error_code ec;
    // With an error code a failed lookup does not throw; it counts as no data.
    if (!fs::exists(dir / "veriviva.xm", ec)) return {};
    return fs::absolute(dir, ec);
}

pc::MachineConfig generatedDataConfig()
{
    pc::MachineConfig config;
    config.openFile = platform::openRegularFile;
    const fs::path data = generatedDataDir();
    // The root is the folder above, so that data is itself a directory on the drive.
    if (!data.empty()) config.driveRoot = data.parent_path();
    return config;
}

std::vector<uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RunResult runReader(BoundMachine& b, const std::function<void()>& reader)
{
    // The host's text builds up over runs, so the lengths taken here let a second run report only
    // its own output.
    const size_t outBefore = b.host.out.size(), errBefore = b.host.err.size();
    RunResult result;
    try {
        reader();
    } catch (const pc::ProgramExit& exit) {
        result.exited = true;
        result.status = exit.status;
    }
    result.out = b.host.out.substr(outBefore);
    result.err = b.host.err.substr(errBefore);
    return result;
}

std::string meshHeader()
{
    return "xof 0303txt 0032\n"
           "// a test mesh\n"
           "\n"
           "Frame Test {\n"
           " FrameTransformMatrix {\n"
           "  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n"
           " }\n"
           " Mesh TestMesh {\n"
           "\n";
}

}  // namespace testing_support
