#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "common/file_io.hpp"
#include "common/sync_pacer.hpp"
#include "live/session/kiss_link.hpp"

namespace vornel {

// Why a recording could not be written.
struct RecordingError {
  enum class Kind : std::uint8_t {
    CreateFolder,  // the recording folder could not be made
    Open,          // the day file could not be opened for appending
    Lock,          // every day file name is locked by another recorder
    Write,         // the operating system refused the bytes
    Sync,          // the bytes written may not have reached the disk
  };
  Kind kind = Kind::Write;
  std::filesystem::path path;  // the folder or the file
  int errorNumber = 0;
};

// "Recording to PATH failed: reason".
std::string RecordingErrorText(const RecordingError& error);
// "PATH: reason", as a count of lost frames is followed by it.
std::string RecordingErrorPlace(const RecordingError& error);

// The recording folder's free space against the minimum the station keeps.
struct FreeSpace {
  std::filesystem::path folder;
  std::uint64_t availableBytes = 0;
  std::uint64_t minimumBytes = 0;
  bool low = false;  // available below the minimum
};

// "FOLDER has N MiB free, less than the minimum of M MiB; recording goes on
// while it lasts", or "FOLDER has N MiB free again".
std::string FreeSpaceText(const FreeSpace& space);

// Told what the recorder does, as it does it.
class RecorderListener {
 public:
  RecorderListener() = default;
  RecorderListener(const RecorderListener&) = default;
  RecorderListener& operator=(const RecorderListener&) = default;
  RecorderListener(RecorderListener&&) = default;
  RecorderListener& operator=(RecorderListener&&) = default;
  virtual ~RecorderListener() = default;

  // A day file was opened; `shared` when the plain name is locked by another
  // recorder and a numbered name is written instead.
  virtual void RecordingTo(const std::filesystem::path& /*path*/, bool /*shared*/) {}
  // A write failed; the frame waits in the queue (or was lost when it is full).
  virtual void RecordingFailed(const RecordingError& /*error*/) {}
  // Frames were lost for `reason`: the first of a run of losses (a full
  // queue), and the frames still waiting when the recorder finishes.
  virtual void FramesLost(const RecordingError& /*reason*/, std::uint64_t /*lostSoFar*/) {}
  // Every waiting frame has been written after a failure.
  virtual void RecordingResumed() {}
  // The free space fell below the minimum, or is back above it.
  virtual void FreeSpaceChanged(const FreeSpace& /*space*/) {}
};

// The file name of the UTC day of `unixMillis`: "vornel-YYYY-MM-DD.kss", or
// "vornel-YYYY-MM-DD_N.kss" for the N-th recorder of that day (N >= 2), so
// that a day's files sort in the order their recorders began.
std::string DayFileName(std::int64_t unixMillis, int number = 1);

// Records a link's data frames in one KISS log per UTC day of their arrival
// by this machine's clock, each frame after its binary time stamp frame, in
// the form DecodeKissFile reads back to the same records and times.
//
// A file is appended to, never truncated (but for half an escape left at
// its end by a power cut), and locked while it is written, so two recorders
// never interleave: a second one takes the next free number, and keeps it
// for the day. Each frame goes to the operating system in one write,
// beginning with a FEND, so a frame torn off by a power cut ends before the
// next one starts. The file is synced to the disk at most once a second
// while frames arrive (the frames of a second share one sync), and once
// the second is up for the last of them (SyncIfDue): a power cut loses at
// most the last second. Frames that cannot be written wait in a bounded
// queue and are written oldest first once writing works again; frames
// beyond the bound, and those still waiting at Finish, are lost and counted.
class DayFileRecorder final : public LinkFrameRecorder {
 public:
  static constexpr std::size_t kDefaultQueueLimit = 100000;  // frames

  explicit DayFileRecorder(std::filesystem::path folder, RecorderListener* listener = nullptr,
                           std::size_t queueLimit = kDefaultQueueLimit,
                           std::function<std::int64_t()> steadyClock = SteadyClockMillis);
  DayFileRecorder(const DayFileRecorder&) = delete;
  DayFileRecorder& operator=(const DayFileRecorder&) = delete;
  DayFileRecorder(DayFileRecorder&&) = delete;
  DayFileRecorder& operator=(DayFileRecorder&&) = delete;
  ~DayFileRecorder() override;

  void RecordFrame(std::span<const std::uint8_t> frame, std::int64_t stampMillis,
                   std::int64_t arrivalMillis) override;
  // Writes the waiting frames, oldest first; true when none waits. Called
  // on each new frame, and by a timer so a quiet link resumes too.
  bool Retry();
  // Milliseconds until frames written but not yet synced are due to be;
  // none when every frame written is on the disk.
  [[nodiscard]] std::optional<std::int64_t> MillisUntilSync() const;
  // Syncs the day file when frames written wait for it and the last sync
  // is a second old.
  void SyncIfDue();
  // Syncs and closes the day file (and so releases its lock); the next
  // frame opens it again.
  void Close();
  // At the end of a recording: writes what can be written, syncs and
  // closes; frames that still wait are lost, counted and told (LossReason
  // keeps why; LastError is cleared).
  void Finish();

  static constexpr std::uint64_t kDefaultMinimumFreeBytes = std::uint64_t{200} * 1024 * 1024;
  // The free space below which the listener hears of it (0: never). Checked
  // before each new day file and at each CheckFreeSpace; a recording is
  // never deleted to make room.
  void SetMinimumFreeBytes(std::uint64_t bytes) { minimumFreeBytes_ = bytes; }
  // Tells the listener when the folder's free space crosses the minimum,
  // either way. A folder that does not exist yet is not checked.
  void CheckFreeSpace();
  [[nodiscard]] bool LowOnSpace() const { return lowOnSpace_; }

  [[nodiscard]] const std::filesystem::path& Folder() const { return folder_; }
  // The file written last; empty before the first.
  [[nodiscard]] const std::filesystem::path& CurrentPath() const { return path_; }
  [[nodiscard]] const std::optional<RecordingError>& LastError() const { return lastError_; }
  // Why frames were last lost; none while no frame was.
  [[nodiscard]] const std::optional<RecordingError>& LossReason() const { return lossReason_; }
  [[nodiscard]] std::size_t WaitingFrames() const { return queue_.size(); }
  [[nodiscard]] std::uint64_t LostFrames() const { return lost_; }
  [[nodiscard]] std::uint64_t WrittenFrames() const { return written_; }
  // Syncs done so far: a burst of frames shares one a second.
  [[nodiscard]] std::uint64_t Syncs() const { return syncs_; }

 private:
  struct PendingFrame {
    std::int64_t arrivalMillis;  // chooses the day file
    std::string bytes;           // stamp frame and data frame, KISS-encoded
  };
  bool Write(const PendingFrame& frame);
  bool OpenDayFile(std::int64_t arrivalMillis, const std::string& day);
  bool Sync();
  void CloseFile();
  void Lose(std::uint64_t frames);
  void Fail(RecordingError::Kind kind, const std::filesystem::path& path, int errorNumber);

  std::filesystem::path folder_;
  RecorderListener* listener_;
  std::size_t queueLimit_;
  FileHandle file_;
  std::string day_;  // "YYYY-MM-DD" of the open file
  int number_ = 1;   // of the day's file this recorder writes
  std::filesystem::path path_;
  bool unsynced_ = false;        // frames written since the last sync
  bool folderUnsynced_ = false;  // the day file is new: its name may not be on the disk yet
  SyncPacer syncPacer_;
  std::deque<PendingFrame> queue_;
  std::optional<RecordingError> lastError_;
  std::optional<RecordingError> lossReason_;
  bool lossTold_ = false;  // the listener heard of the current run of losses
  std::uint64_t lost_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t syncs_ = 0;
  std::uint64_t minimumFreeBytes_ = kDefaultMinimumFreeBytes;
  bool lowOnSpace_ = false;
};

}  // namespace vornel
