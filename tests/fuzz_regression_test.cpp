// Replays the seed inputs and every input a fuzz target ever failed on
// (fuzz/regressions/<target>/) through the same checks the fuzz targets run,
// so a fault once found stays found in every build, sanitizers or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_checks.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

std::vector<std::filesystem::path> InputsOf(const std::string& target) {
  std::vector<std::filesystem::path> inputs;
  for (const char* kind : {"corpus", "regressions"}) {
    const std::filesystem::path folder = std::filesystem::path(VORNEL_FUZZ_DIR) / kind / target;
    if (!std::filesystem::is_directory(folder)) {
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.is_regular_file() && entry.path().filename().string().front() != '.') {
        inputs.push_back(entry.path());
      }
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

TEST(FuzzInputs, EveryKeptInputPassesTheChecksOfItsTarget) {
  for (const std::string target : {"kiss", "settings", "limits", "export", "servercsv", "serverjson"}) {
    const std::vector<std::filesystem::path> inputs = InputsOf(target);
    EXPECT_FALSE(inputs.empty()) << "no seed inputs for " << target;
    for (const std::filesystem::path& input : inputs) {
      const std::string bytes = testing::ReadFile(input);
      const testing::TempFolder folder;
      const std::string failure =
          fuzzing::CheckTarget(target, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                               folder.path() / "scratch");
      EXPECT_EQ(failure, "") << input;
    }
  }
}

}  // namespace
}  // namespace vornel
