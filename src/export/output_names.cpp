#include "export/output_names.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/file_io.hpp"
#include "common/path_parts.hpp"

namespace vornel {
namespace {

namespace fs = std::filesystem;

// A path as the file system finds it: links followed, "." and ".." gone; a
// part that does not exist yet in its normalised form.
fs::path Resolved(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) {
    return path.lexically_normal();
  }
  fs::path resolved = fs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

// Whether `output` names the same file as `logPath` or one of `inputs`.
// Where the output exists the file system is asked too: it knows a name in
// other letter case as the same file where case does not count.
bool NamesAnInput(const std::string& output, std::string_view logPath,
                  const std::vector<std::string>& inputs) {
  const fs::path path = PathFromUtf8(output);
  const fs::path resolved = Resolved(path);
  std::error_code error;
  const bool exists = fs::exists(path, error);
  const auto same = [&](std::string_view input) {
    if (input.empty()) {
      return false;
    }
    const fs::path inputPath = PathFromUtf8(input);
    std::error_code unknown;
    return Resolved(inputPath) == resolved || (exists && fs::equivalent(path, inputPath, unknown));
  };
  return same(logPath) || std::any_of(inputs.begin(), inputs.end(), same);
}

}  // namespace

std::string OutputPathFor(std::string_view logPath, std::string_view extension,
                          const std::vector<std::string>& inputs) {
  std::string stem(FolderPart(logPath));
  stem += FileStem(logPath);
  std::string path = stem + std::string(extension);
  while (NamesAnInput(path, logPath, inputs)) {
    stem += "-records";
    path = stem + std::string(extension);
  }
  return path;
}

}  // namespace vornel
