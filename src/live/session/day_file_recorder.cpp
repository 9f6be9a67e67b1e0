#include "live/session/day_file_recorder.hpp"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/date_time.hpp"

namespace vornel {

namespace {

// Day files tried before the recorder gives up on finding an unlocked one.
constexpr int kMaxDayFileNumber = 99;

// "YYYY-MM-DD" of the UTC day of `unixMillis` (from 1970 on).
std::string UtcDay(std::int64_t unixMillis) {
  const std::int64_t seconds = unixMillis >= 0 ? unixMillis / 1000 : 0;
  const std::optional<CivilDateTime> date = DateOfUnixSeconds(seconds);
  return date ? FormatIsoDateTime(*date).substr(0, 10) : std::string("1970-01-01");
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
  }
  return std::string(what) + Utf8FromPath(error.path) + ": " + ErrorReason(error.errorNumber);
}

std::string DayFileName(std::int64_t unixMillis, int number) {
  std::string name("vornel-");
  name.append(UtcDay(unixMillis));
  if (number > 1) {
    name.push_back('-');
    name.append(std::to_string(number));
  }
  name.append(".kss");
  return name;
}

DayFileRecorder::DayFileRecorder(std::filesystem::path folder, RecorderListener* listener,
                                 std::size_t queueLimit)
    : folder_(std::move(folder)), listener_(listener), queueLimit_(queueLimit) {}

void DayFileRecorder::RecordFrame(std::span<const std::uint8_t> frame, std::int64_t unixMillis) {
  PendingFrame pending{unixMillis, {}};
  pending.bytes.reserve(frame.size() * 2 + 24);
  AppendBinaryStampFrame(pending.bytes, unixMillis);
  AppendKissFrame(pending.bytes, frame[0],
                  std::string_view(reinterpret_cast<const char*>(frame.data()) + 1, frame.size() - 1));
  if (queue_.size() >= queueLimit_) {
    Retry();
  }
  if (queue_.size() >= queueLimit_) {
    ++dropped_;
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
  if (queue_.empty() && failedBefore && listener_ != nullptr) {
    listener_->RecordingResumed();
  }
  return queue_.empty();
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

void DayFileRecorder::Close() {
  file_.reset();
  day_.clear();
}

bool DayFileRecorder::Write(const PendingFrame& frame) {
  const std::string day = UtcDay(frame.unixMillis);
  if ((!file_ || day != day_) && !OpenDayFile(frame.unixMillis, day)) {
    return false;
  }
  // One write per frame: the stream's buffer holds the whole frame, and the
  // flush hands it over.
  const bool written =
      std::fwrite(frame.bytes.data(), 1, frame.bytes.size(), file_.get()) == frame.bytes.size() &&
      std::fflush(file_.get()) == 0;
  if (!written) {
    const int errorNumber = errno != 0 ? errno : EIO;
    // Opened again for the next attempt: the failure may have been the
    // file's (a removed folder, a full disk).
    Close();
    Fail(RecordingError::Kind::Write, path_, errorNumber);
    return false;
  }
  ++written_;
  lastError_.reset();
  return true;
}

bool DayFileRecorder::OpenDayFile(std::int64_t unixMillis, const std::string& day) {
  Close();
  std::error_code madeError;
  std::filesystem::create_directories(folder_, madeError);
  if (madeError) {
    Fail(RecordingError::Kind::CreateFolder, folder_, madeError.value());
    return false;
  }
  CheckFreeSpace();
  for (int number = 1; number <= kMaxDayFileNumber; ++number) {
    const std::filesystem::path path = folder_ / DayFileName(unixMillis, number);
    errno = 0;
    FileHandle file = OpenFile(path, "ab");
    if (!file) {
      Fail(RecordingError::Kind::Open, path, errno != 0 ? errno : EIO);
      return false;
    }
    if (!LockWholeFile(file.get())) {
      continue;  // another recorder writes this one
    }
    // Large enough for any frame the link accepts, so a frame is one write.
    std::setvbuf(file.get(), nullptr, _IOFBF, 4 * kMaxLinkFrameLength);
    file_ = std::move(file);
    day_ = day;
    path_ = path;
    if (listener_ != nullptr) {
      listener_->RecordingTo(path_, number > 1);
    }
    return true;
  }
  Fail(RecordingError::Kind::Lock, folder_ / DayFileName(unixMillis), EWOULDBLOCK);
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
