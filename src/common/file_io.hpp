#pragma once

// The common room: helpers of the standard library's kind that know nothing
// of KISS or the beacon (files and UTF-8 paths here; the atomic file
// writer, hex, the number formatter, dates, the order of log paths and
// large-page arrays beside it). Every other room may use it.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vornel {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file by its path as the platform names it (wide on Windows), so
// names outside the local code page open too. Null on failure, with errno set.
FileHandle OpenFile(const std::filesystem::path& path, const char* mode);

// An exclusive lock on the whole file that ends when the file is closed;
// false, with errno set, when another program (or handle) holds it.
bool LockWholeFile(std::FILE* file);

// Hands what was written to `file` to the disk itself, past every cache, so
// a power cut keeps it; false, with errno set, when that failed.
bool SyncFile(std::FILE* file);
// The same for a folder's list of names, so a file made in it stays after a
// power cut; true where the system has no such thing (Windows).
bool SyncFolder(const std::filesystem::path& folder);

// Paths travel through the program as UTF-8 text. On Windows a plain
// std::string would be read in the ANSI code page, so every user path
// becomes a std::filesystem::path here and its text comes back from here.
std::filesystem::path PathFromUtf8(std::string_view text);
std::string Utf8FromPath(const std::filesystem::path& path);

// A path as the file system finds the file: absolute, links followed, "."
// and ".." gone; a part that does not exist yet in its normal form.
std::filesystem::path ResolvedPath(std::string_view utf8Path);

// The name of the folder a log lies in: its station's name, as the merge
// of station logs and the report name it.
std::string LogFolderName(std::string_view utf8Path);

// Whether two paths name the same file, or would once it is written: the
// same resolved path, or (where both exist) the same file to the file
// system, which knows a name in other letter case where case does not count.
bool SamePlace(std::string_view a, std::string_view b);

// The system's words for an errno value, as every message about a file gives them.
std::string ErrorReason(int errorNumber);

}  // namespace vornel
