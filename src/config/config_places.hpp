#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vornel {

// The rules of a system for where its programs' settings live.
enum class ConfigSystem : std::uint8_t { Xdg, Windows, MacOs };

#if defined(_WIN32)
inline constexpr ConfigSystem kThisConfigSystem = ConfigSystem::Windows;
#elif defined(__APPLE__)
inline constexpr ConfigSystem kThisConfigSystem = ConfigSystem::MacOs;
#else
inline constexpr ConfigSystem kThisConfigSystem = ConfigSystem::Xdg;
#endif

// The value of an environment variable, empty when it is not set.
using EnvironmentReader = std::function<std::string(const char* name)>;
std::string ProcessEnvironment(const char* name);

// The folders every program of this suite reads its settings files
// (conf.ini, limits.ini, live.conf) from after its own folder, the user's
// first, each ending in "vornel": the folders Qt's QStandardPaths gives the
// window for its configuration, so a file put there for one program is found
// by all.
//   Xdg:     $XDG_CONFIG_HOME (else $HOME/.config), then each of
//            $XDG_CONFIG_DIRS (else /etc/xdg)
//   Windows: %LOCALAPPDATA%, then %PROGRAMDATA%
//   MacOs:   $HOME/Library/Preferences
std::vector<std::filesystem::path> ConfigFoldersOf(ConfigSystem system, const EnvironmentReader& environment);

// ConfigFoldersOf this system and this process's environment.
std::vector<std::filesystem::path> StandardConfigFolders();

// The file `name` beside the program (`programFolder`, may be empty), else
// in the first of StandardConfigFolders() that holds it; empty when none.
std::filesystem::path FindConfigFile(const std::filesystem::path& programFolder, std::string_view name);

}  // namespace vornel
