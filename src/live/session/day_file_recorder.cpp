#include "live/session/day_file_recorder.hpp"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/date_time.hpp"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vornel {

namespace {

// Day files tried before the recorder gives up on finding an unlocked one:
// up to _9 the names sort by their bytes in the order they were taken.
constexpr int kMaxDayFileNumber = 9;

// "YYYY-MM-DD" of the UTC day of `unixMillis` (from 1970 on).
std::string UtcDay(std::int64_t unixMillis) {
  const std::int64_t seconds = unixMillis >= 0 ? unixMillis / 1000 : 0;
  const std::optional<CivilDateTime> date = DateOfUnixSeconds(seconds);
  return date ? FormatIsoDateTime(*date).substr(0, 10) : std::string("1970-01-01");
}

int ErrorNumberOr(int fallback) { return errno != 0 ? errno : fallback; }

// Keeps the day file from the programs this one starts (an alarm program):
// a child holding it would hold its lock too, and the recorder would find
// its own file locked when it opens it again.
void KeepFromChildren(std::FILE* file) {
#ifndef _WIN32
  const int descriptor = ::fileno(file);
  ::fcntl(descriptor, F_SETFD, ::fcntl(descriptor, F_GETFD) | FD_CLOEXEC);
#else
  (void)file;
#endif
}

// Half an escape at the end of the file (a power cut between a FESC and the
// byte after it) is cut off: the next frame's FEND would keep it as a byte
// of the torn frame, which could then pass for a whole beacon. Any other
// torn frame ends at that FEND as a short frame that is no beacon. False,
// with errno set, when the file cannot be read or cut.
bool DropTornEscape(std::FILE* file) {
  unsigned char last = 0;
#ifdef _WIN32
  const int descriptor = _fileno(file);
  const __int64 size = _filelengthi64(descriptor);
  if (size <= 0) {
    return size == 0;
  }
  if (_lseeki64(descriptor, size - 1, SEEK_SET) < 0 || _read(descriptor, &last, 1) != 1) {
    return false;
  }
  return last != kFesc || _chsize_s(descriptor, size - 1) == 0;
#else
  const int descriptor = ::fileno(file);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    return false;
  }
  if (status.st_size == 0) {
    return true;
  }
  if (::pread(descriptor, &last, 1, status.st_size - 1) != 1) {
    return false;
  }
  return last != kFesc || ::ftruncate(descriptor, status.st_size - 1) == 0;
#endif
}

}  // namespace

std::string RecordingErrorText(const RecordingError& error) {
  std::string_view what;
  switch (error.kind) {
    case RecordingError::Kind::CreateFolder:
      what = "Recording folder could not be made: ";
      break;
    case RecordingError::Kind::Open:
      what = "Recording file could not be opened: ";
      break;
    case RecordingError::Kind::Lock:
      what = "Recording file is locked by other recorders: ";
      break;
    case RecordingError::Kind::Write:
      what = "Recording file could not be written: ";
      break;
    case RecordingError::Kind::Sync:
      what = "Recording file could not be saved to the disk: ";
      break;
  }
  return std::string(what) + RecordingErrorPlace(error);
}

std::string RecordingErrorPlace(const RecordingError& error) {
  return Utf8FromPath(error.path) + ": " + ErrorReason(error.errorNumber);
}

std::string DayFileName(std::int64_t unixMillis, int number) {
  std::string name("vornel-");
  name.append(UtcDay(unixMillis));
  if (number > 1) {
    // '_' sorts after the '.' of the plain name, '-' would sort before it.
    name.push_back('_');
    name.append(std::to_string(number));
  }
  name.append(".kss");
  return name;
}

DayFileRecorder::DayFileRecorder(std::filesystem::path folder, RecorderListener* listener,
                                 std::size_t queueLimit, std::function<std::int64_t()> steadyClock)
    : folder_(std::move(folder)),
      listener_(listener),
      queueLimit_(queueLimit),
      syncPacer_(std::move(steadyClock)) {}

DayFileRecorder::~DayFileRecorder() {
  // The listener may be gone already: the file is synced and closed silently.
  listener_ = nullptr;
  CloseFile();
}

void DayFileRecorder::RecordFrame(std::span<const std::uint8_t> frame, std::int64_t stampMillis,
                                  std::int64_t arrivalMillis) {
  PendingFrame pending{arrivalMillis, {}};
  pending.bytes.reserve(frame.size() * 2 + 24);
  AppendBinaryStampFrame(pending.bytes, stampMillis);
  AppendKissFrame(pending.bytes, frame[0],
                  std::string_view(reinterpret_cast<const char*>(frame.data()) + 1, frame.size() - 1));
  if (queue_.size() >= queueLimit_) {
    Retry();
  }
  if (queue_.size() >= queueLimit_) {
    Lose(1);
    return;
  }
  queue_.push_back(std::move(pending));
  Retry();
}

bool DayFileRecorder::Retry() {
  const bool failedBefore = lastError_.has_value();
  while (!queue_.empty() && Write(queue_.front())) {
    queue_.pop_front();
  }
  SyncIfDue();
  if (queue_.empty() && failedBefore && !lastError_) {
    lossTold_ = false;
    if (listener_ != nullptr) {
      listener_->RecordingResumed();
    }
  }
  return queue_.empty();
}

std::optional<std::int64_t> DayFileRecorder::MillisUntilSync() const {
  if (!file_ || !unsynced_) {
    return std::nullopt;
  }
  return syncPacer_.DueInMillis();
}

void DayFileRecorder::SyncIfDue() {
  if (MillisUntilSync() == 0) {
    Sync();
  }
}

bool DayFileRecorder::Sync() {
  if (!file_ || !unsynced_) {
    return true;
  }
  ++syncs_;
  syncPacer_.Synced();
  unsynced_ = false;
  errno = 0;
  if (!SyncFile(file_.get())) {
    const int errorNumber = ErrorNumberOr(EIO);
    // Opened again for the next frame: the file may be the trouble.
    file_.reset();
    Fail(RecordingError::Kind::Sync, path_, errorNumber);
    return false;
  }
  if (folderUnsynced_) {
    folderUnsynced_ = false;
    // A new day file's name to the disk with its data; where a folder cannot
    // be synced (some file systems refuse), the file's own sync is all there is.
    static_cast<void>(SyncFolder(folder_));
  }
  return true;
}

std::string FreeSpaceText(const FreeSpace& space) {
  constexpr std::uint64_t kMebibyte = std::uint64_t{1024} * 1024;
  std::string text =
      Utf8FromPath(space.folder) + " has " + std::to_string(space.availableBytes / kMebibyte) + " MiB free";
  if (!space.low) {
    return text + " again";
  }
  return text + ", less than the minimum of " + std::to_string(space.minimumBytes / kMebibyte) +
         " MiB; recording goes on while it lasts";
}

void DayFileRecorder::CheckFreeSpace() {
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(folder_, error);
  if (error) {
    return;
  }
  const bool low = minimumFreeBytes_ > 0 && space.available < minimumFreeBytes_;
  if (low != lowOnSpace_) {
    lowOnSpace_ = low;
    if (listener_ != nullptr) {
      listener_->FreeSpaceChanged({folder_, space.available, minimumFreeBytes_, low});
    }
  }
}

void DayFileRecorder::CloseFile() {
  Sync();
  file_.reset();
  unsynced_ = false;
  folderUnsynced_ = false;
}

void DayFileRecorder::Close() { CloseFile(); }

void DayFileRecorder::Finish() {
  Retry();
  CloseFile();
  if (!queue_.empty()) {
    // The final count is told even after the first loss of the run was.
    lossTold_ = false;
    Lose(queue_.size());
    queue_.clear();
  }
  // Nothing is written any more, so nothing fails: the loss keeps the reason.
  lastError_.reset();
}

void DayFileRecorder::Lose(std::uint64_t frames) {
  lost_ += frames;
  if (lastError_) {
    lossReason_ = lastError_;
  }
  if (!lossTold_ && lossReason_ && listener_ != nullptr) {
    listener_->FramesLost(*lossReason_, lost_);
  }
  lossTold_ = true;
}

bool DayFileRecorder::Write(const PendingFrame& frame) {
  const std::string day = UtcDay(frame.arrivalMillis);
  if ((!file_ || day != day_) && !OpenDayFile(frame.arrivalMillis, day)) {
    return false;
  }
  // One write per frame: the stream's buffer holds the whole frame, and the
  // flush hands it over.
  errno = 0;
  const bool written =
      std::fwrite(frame.bytes.data(), 1, frame.bytes.size(), file_.get()) == frame.bytes.size() &&
      std::fflush(file_.get()) == 0;
  if (!written) {
    const int errorNumber = ErrorNumberOr(EIO);
    // Opened again for the next attempt: the failure may have been the
    // file's (a removed folder, a full disk).
    CloseFile();
    Fail(RecordingError::Kind::Write, path_, errorNumber);
    return false;
  }
  ++written_;
  unsynced_ = true;
  lastError_.reset();
  return true;
}

bool DayFileRecorder::OpenDayFile(std::int64_t arrivalMillis, const std::string& day) {
  CloseFile();
  std::error_code madeError;
  std::filesystem::create_directories(folder_, madeError);
  if (madeError) {
    Fail(RecordingError::Kind::CreateFolder, folder_, madeError.value());
    return false;
  }
  CheckFreeSpace();
  // Within a day a recorder keeps to its file, and never goes back to a
  // lower number (that file sorts before the ones written meanwhile).
  const int first = day == day_ ? number_ : 1;
  for (int number = first; number <= kMaxDayFileNumber; ++number) {
    const std::filesystem::path path = folder_ / DayFileName(arrivalMillis, number);
    std::error_code ignored;
    const bool existed = std::filesystem::exists(path, ignored);
    errno = 0;
    FileHandle file = OpenFile(path, "a+b");
    if (!file) {
      Fail(RecordingError::Kind::Open, path, ErrorNumberOr(EIO));
      return false;
    }
    KeepFromChildren(file.get());
    if (!LockWholeFile(file.get())) {
      continue;  // another recorder writes this one
    }
    errno = 0;
    if (!DropTornEscape(file.get())) {
      Fail(RecordingError::Kind::Open, path, ErrorNumberOr(EIO));
      return false;
    }
    // Large enough for any frame the link accepts, so a frame is one write.
    std::setvbuf(file.get(), nullptr, _IOFBF, 4 * kMaxLinkFrameLength);
    file_ = std::move(file);
    day_ = day;
    number_ = number;
    path_ = path;
    folderUnsynced_ = !existed;
    if (listener_ != nullptr) {
      listener_->RecordingTo(path_, number > 1);
    }
    return true;
  }
  Fail(RecordingError::Kind::Lock, folder_ / DayFileName(arrivalMillis), EWOULDBLOCK);
  return false;
}

void DayFileRecorder::Fail(RecordingError::Kind kind, const std::filesystem::path& path, int errorNumber) {
  const bool repeated = lastError_ && lastError_->kind == kind && lastError_->path == path &&
                        lastError_->errorNumber == errorNumber;
  lastError_ = RecordingError{kind, path, errorNumber};
  // The same failure again is not news: the listener hears of it once.
  if (!repeated && listener_ != nullptr) {
    listener_->RecordingFailed(*lastError_);
  }
}

}  // namespace vornel
