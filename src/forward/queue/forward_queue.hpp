#pragma once

// The frames a station has yet to share, on disk, so that stopping the
// program or losing the network loses none and sends none twice.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "common/sync_pacer.hpp"

namespace vornel {

// One frame to send: the AX.25 frame (no KISS command byte) and its reception time.
struct QueuedFrame {
  std::int64_t unixMillis = 0;
  std::vector<std::uint8_t> frame;
};

// Why the queue could not be used.
struct ForwardQueueError {
  enum class Kind : std::uint8_t {
    CreateFolder,  // the queue's folder could not be made
    Locked,        // another program forwards from this folder
    Open,          // a queue file could not be opened
    Read,          // a queue file could not be read
    Write,         // a frame or its fate could not be written
  };
  Kind kind = Kind::Write;
  std::filesystem::path path;
  int errorNumber = 0;
};

// "Forward queue ...: PATH: reason".
std::string ForwardQueueErrorText(const ForwardQueueError& error);

// What became of the frame at the front.
enum class FrameFate : std::uint8_t { Sent, Rejected };

// A queue of frames in a folder of its own (`forward-queue/` in the
// recording folder), oldest first.
//
// On disk: queue-N.kss holds the frames, each after its binary time stamp
// frame, as the recorder writes a day file (so it reads as a KISS log too);
// queue-N.done holds one byte a settled frame ('S' sent, 'R' rejected), so
// its length is the count of frames already dealt with. Both are only
// appended to, one write a frame. Once every frame is settled the pair is
// removed and the next frame starts queue-N+1. A lock file keeps a second
// program out of the folder. At most a window of frames is held in memory.
//
// A power cut loses at most the last second: the files go to the disk at
// most once a second while frames come (the frames of that second
// together), and when Sync is called. A file whose tail was cut (inside a
// frame, a fates file longer or shorter than its frames) is read up to its
// last whole frame and cut back to it, so the next frame starts on a frame
// boundary and a torn frame is never sent.
class ForwardQueue {
 public:
  static constexpr std::string_view kFolderName = "forward-queue";
  static constexpr std::size_t kWindowFrames = 256;

  explicit ForwardQueue(std::filesystem::path folder);
  ForwardQueue(const ForwardQueue&) = delete;
  ForwardQueue& operator=(const ForwardQueue&) = delete;
  ForwardQueue(ForwardQueue&&) = delete;
  ForwardQueue& operator=(ForwardQueue&&) = delete;
  ~ForwardQueue() = default;

  // Makes and locks the folder and finds the frames still waiting, cutting
  // a torn tail off. On an error the queue stays closed and takes no frames.
  std::optional<ForwardQueueError> Open();
  // Syncs what was written and lets go of the folder.
  void Close();
  [[nodiscard]] bool IsOpen() const { return lock_ != nullptr; }

  // Writes a frame behind the others; false when it could not be (LastError).
  bool Append(std::span<const std::uint8_t> frame, std::int64_t unixMillis);
  // The oldest frame not yet settled; null when none waits or it could not
  // be read (LastError).
  const QueuedFrame* Front();
  // Writes down the front frame's fate, so it is never sent again, and
  // moves on; false when it could not be written (the frame stays).
  bool Settle(FrameFate fate);
  // Puts what was written since the last sync on the disk; false when that
  // failed (LastError).
  bool Sync();
  // How long until the frames and fates written since the last sync are
  // due on the disk (call Sync then); none when nothing waits for a sync.
  [[nodiscard]] std::optional<std::chrono::milliseconds> SyncDueIn() const;

  [[nodiscard]] const std::filesystem::path& Folder() const { return folder_; }
  [[nodiscard]] std::uint64_t Waiting() const;
  [[nodiscard]] const std::optional<ForwardQueueError>& LastError() const { return lastError_; }

 private:
  struct Generation {
    std::uint64_t number = 0;
    std::uint64_t frames = 0;
    std::uint64_t settled = 0;
  };
  [[nodiscard]] std::filesystem::path FramesPath(std::uint64_t number) const;
  [[nodiscard]] std::filesystem::path DonePath(std::uint64_t number) const;
  bool Fail(ForwardQueueError::Kind kind, const std::filesystem::path& path, int errorNumber);
  bool ReadAhead();
  void RemoveSettledGenerations();
  // Syncs when the last sync is a second ago, else leaves it for later.
  void SyncWhenDue();

  std::filesystem::path folder_;
  FileHandle lock_;
  FileHandle appendFile_;               // frames of generations_.back()
  FileHandle doneFile_;                 // fates of generations_.front()
  std::deque<Generation> generations_;  // oldest first
  std::uint64_t nextNumber_ = 1;
  std::uint64_t appendEnd_ = 0;     // bytes of whole frames in generations_.back()'s file
  bool newGenerationNext_ = false;  // its file could not be cut back after a failed write
  bool framesUnsynced_ = false;
  bool fatesUnsynced_ = false;
  bool folderUnsynced_ = false;
  SyncPacer syncPacer_;           // from the last sync, or the opening
  std::uint64_t readOffset_ = 0;  // in the front generation, after the frames in window_
  std::deque<QueuedFrame> window_;
  std::optional<ForwardQueueError> lastError_;
};

}  // namespace vornel
