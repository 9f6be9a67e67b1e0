#pragma once

// The words of the status line while log files load and once they have.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vornel {

// The status text while a batch runs: the file being read (from 1), the
// file count, and the share of all files' bytes read so far.
std::string BatchProgressText(std::size_t file, std::size_t files, std::uint64_t bytesRead,
                              std::uint64_t totalBytes);

// What follows a batch's closing text when the store dropped repeats of
// stored beacons: nothing when it dropped none.
std::string DroppedDuplicatesNote(std::uint64_t dropped);

// A log read without a beacon in it: its path and the frames it held.
struct LogWithoutBeacons {
  std::string path;
  std::uint64_t frames = 0;
};

// What follows a batch's closing text when logs held no beacon: the first
// of them by name, how many others; nothing when every log held one.
std::string NoBeaconsNote(const std::vector<LogWithoutBeacons>& logs);

}  // namespace vornel
