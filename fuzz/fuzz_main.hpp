#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "fuzz_checks.hpp"

namespace vornel::fuzzing {

// A folder of this process for the files a check writes, removed at exit.
inline const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vornel-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchFolder(), ignored);
    });
    return path;
  }();
  return folder;
}

// Runs the check of `target` and stops the run at the first failure, so
// libFuzzer keeps the input.
inline int RunCheck(const char* target, const std::uint8_t* data, std::size_t size) {
  const std::string failure = CheckTarget(target, data, size, ScratchFolder());
  if (!failure.empty()) {
    std::fprintf(stderr, "%s: %s\n", target, failure.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace vornel::fuzzing
