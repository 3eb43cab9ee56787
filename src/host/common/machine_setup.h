#pragma once
// The machine as every host sets it up: the show's drive at the root the host chose, and the
// text screen's glyphs from the system's console font. The host fits its sound card and its own
// settings after.
#include <filesystem>
#include <optional>
#include <string>

#include "pc/machine.h"

namespace host {

// The machine on drive root `root`.
pc::MachineConfig machineConfig(const std::filesystem::path& root);

// The machine on the drive root this process finds (findDriveRoot): nothing, and `why` in one
// line, when there is none.
std::optional<pc::MachineConfig> findMachineConfig(std::string& why);

// After a run, one line when the drive root holds no data/: the show names only the first file
// it misses, and where it was looked for is the host's to say. Empty when the data was there.
std::string missingDataLine(const pc::MachineConfig& config);

}  // namespace host
