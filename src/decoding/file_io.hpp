#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

namespace vornel {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file by its path as the platform names it (wide on Windows), so
// names outside the local code page open too. Null on failure, with errno set.
FileHandle OpenFile(const std::filesystem::path& path, const char* mode);

}  // namespace vornel
