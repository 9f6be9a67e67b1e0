/*
 * Opens files by std::filesystem::path and hands them back in a FileHandle, which closes the file
 * on destruction.
 */
#include "decoding/file_io.hpp"

#include <string>

namespace vornel {

FileHandle OpenFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  // Widens each byte of the mode one to one, for the plain ASCII mode letters.
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return FileHandle(::_wfopen(path.c_str(), wideMode.c_str()));
#else
  return FileHandle(std::fopen(path.c_str(), mode));
#endif
}

}  // namespace vornel
