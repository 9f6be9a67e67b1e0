/*
 * Builds the status-line texts for a log batch: progress while it runs and the notes added to its
 * closing text. Each note begins with "; " so it can be appended as it is, and is empty when there
 * is nothing to say.
 */
#include "ui/log_loading/batch_text.hpp"

#include <algorithm>

namespace vornel {

std::string BatchProgressText(std::size_t file, std::size_t files, std::uint64_t bytesRead,
                              std::uint64_t totalBytes) {
  // A file may grow while it is read: the share stops at 100.
  const std::uint64_t percent =
      totalBytes == 0 ? 0 : std::min<std::uint64_t>(100, bytesRead * 100 / totalBytes);
  return "Decoding file " + std::to_string(file) + " of " + std::to_string(files) + ": " +
         std::to_string(percent) + "%";
}

std::string DroppedDuplicatesNote(std::uint64_t dropped) {
  if (dropped == 0) {
    return {};
  }
  return "; " + std::to_string(dropped) +
         (dropped == 1 ? " duplicate beacon dropped" : " duplicate beacons dropped");
}

std::string NoBeaconsNote(const std::vector<LogWithoutBeacons>& logs) {
  if (logs.empty()) {
    return {};
  }
  const LogWithoutBeacons& first = logs.front();
  std::string note = "; no VORNEL beacons in " + first.path + " (" + std::to_string(first.frames) +
                     (first.frames == 1 ? " frame read)" : " frames read)");
  // Three logs without beacons give the first one's path followed by " nor in 2 other logs".
  if (const std::size_t others = logs.size() - 1; others > 0) {
    note += " nor in " + std::to_string(others) + (others == 1 ? " other log" : " other logs");
  }
  return note;
}

}  // namespace vornel
