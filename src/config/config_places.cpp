/*
 * Works out the ordered list of folders that settings files are looked for in, and finds a named
 * file there. ConfigFoldersOf applies one system's rules to any environment reader passed in.
 * StandardConfigFolders feeds it this build's system and the process environment, and
 * FindConfigFile searches the program's own folder before that list.
 */
#include "config/config_places.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace vornel {
namespace {

constexpr std::string_view kAppFolder = "vornel";

// The entries of a list such as $XDG_CONFIG_DIRS, empty ones left out.
std::vector<std::string> SplitList(const std::string& list, char separator) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  // Runs while start <= size so the entry after the last separator is read; "/a:" gives "/a", then
  // start passes the end.
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(separator, start), list.size());
    if (end > start) {
      entries.push_back(list.substr(start, end - start));
    }
    start = end + 1;
  }
  return entries;
}

}  // namespace

std::string ProcessEnvironment(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read before any thread
  // An unset variable and one set to nothing both give an empty string.
  return value == nullptr ? std::string() : std::string(value);
}

std::vector<std::filesystem::path> ConfigFoldersOf(ConfigSystem system,
                                                   const EnvironmentReader& environment) {
  std::vector<std::filesystem::path> folders;
  const auto add = [&folders](const std::string& base) {
    // Empty bases are dropped, so an unset variable adds no folder.
    if (!base.empty()) {
      folders.push_back(std::filesystem::path(base) / kAppFolder);
    }
  };
  switch (system) {
    case ConfigSystem::Windows:
      add(environment("LOCALAPPDATA"));
      add(environment("PROGRAMDATA"));
      break;
    case ConfigSystem::MacOs:
      if (const std::string home = environment("HOME"); !home.empty()) {
        add(home + "/Library/Preferences");
      }
      break;
    case ConfigSystem::Xdg: {
      // A home that is not set is the root folder, as for Qt.
      const std::string user = environment("XDG_CONFIG_HOME");
      add(!user.empty() ? user : environment("HOME") + "/.config");
      // Empty entries are left out: "/a::/b" gives /a/vornel and /b/vornel, and a list with none
      // falls back to /etc/xdg.
      std::vector<std::string> systemFolders = SplitList(environment("XDG_CONFIG_DIRS"), ':');
      if (systemFolders.empty()) {
        systemFolders.emplace_back("/etc/xdg");
      }
      std::for_each(systemFolders.begin(), systemFolders.end(), add);
      break;
    }
  }
  return folders;
}

std::vector<std::filesystem::path> StandardConfigFolders() {
  return ConfigFoldersOf(kThisConfigSystem, ProcessEnvironment);
}

std::filesystem::path FindConfigFile(const std::filesystem::path& programFolder, std::string_view name) {
  std::vector<std::filesystem::path> folders;
  if (!programFolder.empty()) {
    folders.push_back(programFolder);
  }
  const std::vector<std::filesystem::path> standard = StandardConfigFolders();
  folders.insert(folders.end(), standard.begin(), standard.end());
  for (const std::filesystem::path& folder : folders) {
    // The error_code overload makes a folder that cannot be checked count as not holding the file,
    // instead of throwing.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(folder / name, ignored)) {
      return folder / name;
    }
  }
  return {};
}

}  // namespace vornel
