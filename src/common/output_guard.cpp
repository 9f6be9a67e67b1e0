#include "common/output_guard.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/file_io.hpp"
#include "common/path_parts.hpp"

namespace vornel {
namespace {

// Whether a program-chosen name may be written: no input, and nothing there
// but a file of ours. A folder, or a name the system cannot look at (too
// long, a folder it may not search), cannot be replaced either: the
// writer's failure says why.
bool MayWrite(const std::string& output, std::string_view logPath, const std::vector<std::string>& inputs,
              OwnOutputTest isOurs) {
  if ((!logPath.empty() && SamePlace(output, logPath)) || InputNamedBy(output, inputs)) {
    return false;
  }
  std::error_code unknown;
  const std::filesystem::file_type type = std::filesystem::status(PathFromUtf8(output), unknown).type();
  if (unknown || type == std::filesystem::file_type::directory || isOurs == nullptr) {
    return true;
  }
  return isOurs(output);
}

}  // namespace

std::vector<std::string> OutputPathsFor(std::string_view logPath, const std::vector<OutputKind>& kinds,
                                        const std::vector<std::string>& inputs) {
  std::string stem(FolderPart(logPath));
  stem += FileStem(logPath);
  std::vector<std::string> paths;
  while (true) {
    paths.clear();
    for (const OutputKind& kind : kinds) {
      paths.push_back(stem + std::string(kind.extension));
    }
    bool writable = true;
    for (std::size_t i = 0; i < kinds.size() && writable; ++i) {
      writable = MayWrite(paths[i], logPath, inputs, kinds[i].isOurs);
    }
    if (writable) {
      return paths;
    }
    stem += "-records";
  }
}

std::string OutputPathFor(std::string_view logPath, std::string_view extension,
                          const std::vector<std::string>& inputs, OwnOutputTest isOurs) {
  return OutputPathsFor(logPath, {OutputKind{extension, isOurs}}, inputs).front();
}

std::optional<std::string> InputNamedBy(std::string_view output, const std::vector<std::string>& inputs) {
  const auto same = std::find_if(inputs.begin(), inputs.end(), [&](const std::string& input) {
    return !input.empty() && SamePlace(output, input);
  });
  return same == inputs.end() ? std::nullopt : std::optional<std::string>(*same);
}

std::string FileHead(const std::string& path, std::size_t count) {
  std::string head(count, '\0');
  const FileHandle file = OpenFile(PathFromUtf8(path), "rb");
  head.resize(file ? std::fread(head.data(), 1, count, file.get()) : 0);
  return head;
}

bool FileBeginsWith(const std::string& path, std::string_view start) {
  return FileHead(path, start.size()) == start;
}

}  // namespace vornel
