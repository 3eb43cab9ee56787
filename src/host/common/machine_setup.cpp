/*
 * Builds the machine's configuration from a drive root, found or given, and reports a root without
 * data.
 */
#include "machine_setup.h"

#include "drive_root.h"
#include "host/platform/platform.h"
#include "program.h"

namespace host {

pc::MachineConfig machineConfig(const std::filesystem::path& root)
{
    pc::MachineConfig config;
    config.driveRoot = root;
    config.openFile = platform::openRegularFile;
    config.textFont = loadConsoleFont();
    return config;
}

std::optional<pc::MachineConfig> findMachineConfig(std::string& why)
{
    const auto root = findDriveRoot(why);
    if (!root) return std::nullopt;
    return machineConfig(*root);
}

std::string missingDataLine(const pc::MachineConfig& config)
{
    // driveRoot stands in for the working directory here, since chooseDriveRoot falls back to that
    // when no candidate holds data.
    return holdsData(config.driveRoot) ? std::string() : noDataFolderLine(config.driveRoot);
}

}  // namespace host
