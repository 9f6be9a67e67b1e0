#include "config/config_places.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>

namespace vornel {
namespace {

constexpr std::string_view kAppFolder = "vornel";

std::filesystem::path Environment(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read before any thread
  return value == nullptr ? std::filesystem::path() : std::filesystem::path(value);
}

}  // namespace

std::vector<std::filesystem::path> StandardConfigFolders() {
  std::vector<std::filesystem::path> folders;
#if defined(_WIN32)
  for (const char* name : {"LOCALAPPDATA", "PROGRAMDATA"}) {
    if (const std::filesystem::path base = Environment(name); !base.empty()) {
      folders.push_back(base / kAppFolder);
    }
  }
#elif defined(__APPLE__)
  if (const std::filesystem::path home = Environment("HOME"); !home.empty()) {
    folders.push_back(home / "Library" / "Preferences" / kAppFolder);
  }
#else
  std::filesystem::path user = Environment("XDG_CONFIG_HOME");
  if (user.empty() && !Environment("HOME").empty()) {
    user = Environment("HOME") / ".config";
  }
  if (!user.empty()) {
    folders.push_back(user / kAppFolder);
  }
  const char* systemList = std::getenv("XDG_CONFIG_DIRS");  // NOLINT(concurrency-mt-unsafe)
  std::string system = systemList == nullptr || *systemList == '\0' ? "/etc/xdg" : systemList;
  std::size_t start = 0;
  while (start <= system.size()) {
    const std::size_t end = std::min(system.find(':', start), system.size());
    if (end > start) {
      folders.push_back(std::filesystem::path(system.substr(start, end - start)) / kAppFolder);
    }
    start = end + 1;
  }
#endif
  return folders;
}

std::filesystem::path FindConfigFile(const std::filesystem::path& programFolder, std::string_view name) {
  std::vector<std::filesystem::path> folders;
  if (!programFolder.empty()) {
    folders.push_back(programFolder);
  }
  const std::vector<std::filesystem::path> standard = StandardConfigFolders();
  folders.insert(folders.end(), standard.begin(), standard.end());
  for (const std::filesystem::path& folder : folders) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(folder / name, ignored)) {
      return folder / name;
    }
  }
  return {};
}

}  // namespace vornel
