#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace vornel {

// The folders the window reads its settings files from after its own
// folder, for the programs that run without Qt: the user's configuration
// folder, then the system's ($XDG_CONFIG_HOME or ~/.config, then each of
// $XDG_CONFIG_DIRS or /etc/xdg, each with "vornel"; %LOCALAPPDATA% and
// %PROGRAMDATA% on Windows; ~/Library/Preferences on macOS).
std::vector<std::filesystem::path> StandardConfigFolders();

// The file `name` beside the program (`programFolder`, may be empty), else
// in the first of StandardConfigFolders() that holds it; empty when none.
std::filesystem::path FindConfigFile(const std::filesystem::path& programFolder, std::string_view name);

}  // namespace vornel
