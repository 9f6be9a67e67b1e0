#include "export/output_names.hpp"

#include "common/path_parts.hpp"

namespace vornel {

std::string OutputPathFor(std::string_view logPath, std::string_view extension) {
  std::string path(FolderPart(logPath));
  path += FileStem(logPath);
  path += extension;
  return path;
}

}  // namespace vornel
