/*
 * Builds the output path from the log's folder and stem plus the new extension, then lengthens the
 * stem with "-records" for as long as the result names the log or any input.
 */
#include "export/output_names.hpp"

#include <algorithm>

#include "common/file_io.hpp"
#include "common/path_parts.hpp"

namespace vornel {
namespace {

// Whether `output` names the same file as `logPath` or one of `inputs`.
bool NamesAnInput(const std::string& output, std::string_view logPath,
                  const std::vector<std::string>& inputs) {
  // Empty paths are skipped, so an unset log path or input never matches.
  const auto same = [&](std::string_view input) { return !input.empty() && SamePlace(output, input); };
  return same(logPath) || std::any_of(inputs.begin(), inputs.end(), same);
}

}  // namespace

std::string OutputPathFor(std::string_view logPath, std::string_view extension,
                          const std::vector<std::string>& inputs) {
  std::string stem(FolderPart(logPath));
  stem += FileStem(logPath);
  std::string path = stem + std::string(extension);
  // Each pass appends one more "-records": "a.csv", then "a-records.csv", then
  // "a-records-records.csv".
  while (NamesAnInput(path, logPath, inputs)) {
    stem += "-records";
    path = stem + std::string(extension);
  }
  return path;
}

}  // namespace vornel
