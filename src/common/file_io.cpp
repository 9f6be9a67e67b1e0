/*
 * Wraps the platform's file calls for the rest of the program: opening by wide path on Windows, a
 * non-blocking exclusive lock on a whole file, pushing written data to the disk, and turning UTF-8
 * text into std::filesystem::path and back. PathFromUtf8 is the way text becomes a path and
 * Utf8FromPath the way back. ResolvedPath builds on PathFromUtf8 and in turn feeds LogFolderName
 * and SamePlace. Failures come back as false or null with errno set, which ErrorReason turns into
 * words.
 */
#include "common/file_io.hpp"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif
#include <cerrno>

namespace vornel {

FileHandle OpenFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  // Each char is widened by value, which keeps the letters of an ASCII mode string such as "wbx"
  // unchanged.
  std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  const std::size_t exclusive = wideMode.find(L'x');
  if (exclusive == std::wstring::npos) {
    return FileHandle(::_wfopen(path.c_str(), wideMode.c_str()));
  }
  // The older C runtimes know no "x": a new file only, made through _wopen.
  wideMode.erase(exclusive, 1);
  // _O_EXCL makes the open fail when the file already exists, so an existing file is never
  // truncated here.
  const int descriptor =
      ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (descriptor < 0) {
    return nullptr;
  }
  std::FILE* file = ::_wfdopen(descriptor, wideMode.c_str());
  // No FILE owns the descriptor when _wfdopen fails, so it is closed here; on success, closing the
  // FILE closes the descriptor too.
  if (file == nullptr) {
    ::_close(descriptor);
  }
  return FileHandle(file);
#else
  return FileHandle(std::fopen(path.c_str(), mode));
#endif
}

bool LockWholeFile(std::FILE* file) {
#ifdef _WIN32
  // LockFileEx needs the Windows HANDLE behind the C runtime's descriptor.
  auto* handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  OVERLAPPED from{};
  // The zeroed OVERLAPPED starts the range at offset 0, and MAXDWORD as both halves of the length
  // covers every byte, including bytes past the current end; FAIL_IMMEDIATELY returns at once
  // instead of waiting.
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &from) ==
      0) {
    // LockFileEx reports through GetLastError, not errno, so errno is set here for callers that
    // report through ErrorReason.
    errno = EWOULDBLOCK;
    return false;
  }
  return true;
#else
  // LOCK_NB makes flock fail at once, with errno set, while another holder has the lock.
  return ::flock(::fileno(file), LOCK_EX | LOCK_NB) == 0;
#endif
}

bool SyncFile(std::FILE* file) {
  // The stdio buffer must reach the system first, or the sync below would miss what is still
  // buffered.
  if (std::fflush(file) != 0) {
    return false;
  }
#ifdef _WIN32
  return ::_commit(_fileno(file)) == 0;
#elif defined(__APPLE__)
  return ::fsync(::fileno(file)) == 0;
#else
  // The data and the size; times of access need no disk round of their own.
  return ::fdatasync(::fileno(file)) == 0;
#endif
}

bool SyncFolder(const std::filesystem::path& folder) {
#ifdef _WIN32
  // The cast only marks the parameter as used.
  static_cast<void>(folder);
  return true;
#else
  // O_DIRECTORY makes the open fail when the path is no folder.
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    return false;
  }
  const bool synced = ::fsync(descriptor) == 0;
  // close may overwrite errno, so the sync's error is kept and restored for the caller.
  const int syncError = errno;
  ::close(descriptor);
  errno = syncError;
  return synced;
#endif
}

std::filesystem::path PathFromUtf8(std::string_view text) {
#ifdef _WIN32
  // Copying the bytes into a u8string makes the path read them as UTF-8 and convert them to wide
  // text.
  return {std::u8string(text.begin(), text.end())};
#else
  // The bytes are the name, whatever their encoding.
  return {std::string(text)};
#endif
}

std::string Utf8FromPath(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
#else
  return path.string();
#endif
}

std::filesystem::path ResolvedPath(std::string_view utf8Path) {
  const std::filesystem::path path = PathFromUtf8(utf8Path);
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // absolute can fail, for example when the current folder cannot be read; the input is then only
  // normalised as text.
  if (error) {
    return path.lexically_normal();
  }
  // weakly_canonical follows links through the part that exists and normalises the rest; on error
  // the absolute path is normalised without following links.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

std::string LogFolderName(std::string_view utf8Path) {
  const std::filesystem::path folder = ResolvedPath(utf8Path).parent_path();
  // "/data/stationA/log.kss" gives "stationA"; a log at a root such as "/log.kss" has a parent
  // with an empty file name, so the whole folder is returned.
  return Utf8FromPath(folder.filename().empty() ? folder : folder.filename());
}

bool SamePlace(std::string_view a, std::string_view b) {
  // Equal resolved paths count as one place even before either file exists.
  if (ResolvedPath(a) == ResolvedPath(b)) {
    return true;
  }
  std::error_code unknown;  // either missing: not the same file
  return std::filesystem::equivalent(PathFromUtf8(a), PathFromUtf8(b), unknown);
}

// generic_category maps an errno value to the system's message text.
std::string ErrorReason(int errorNumber) { return std::generic_category().message(errorNumber); }

}  // namespace vornel
