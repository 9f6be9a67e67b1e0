/*
 * Keeps frames waiting to be forwarded in numbered generations inside a locked folder, each a
 * frames file and a fates file. Open rebuilds each generation's frame and settled counts from the
 * file lengths and cuts torn tails. Append writes a stamp frame plus a data frame to the newest
 * generation. Front reads a window from the oldest generation at readOffset_ through ReadAhead,
 * and Settle appends one mark byte per frame to that generation's fates file.
 * RemoveSettledGenerations deletes each pair once fully settled. Writes set unsynced flags that
 * Sync clears, paced by syncPacer_; every failure is recorded through Fail.
 */
#include "forward/queue/forward_queue.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <map>
#include <string_view>
#include <system_error>
#include <utility>

#include "kiss/kiss_decoder.hpp"
#include "kiss/kiss_framing.hpp"

namespace vornel {

namespace {

constexpr std::uint8_t kDataCommand = 0x00;
constexpr char kSentMark = 'S';
constexpr char kRejectedMark = 'R';
constexpr std::string_view kPrefix = "queue-";
constexpr std::string_view kFramesExtension = ".kss";
constexpr std::string_view kDoneExtension = ".done";
constexpr std::size_t kReadBlock = std::size_t{64} * 1024;

// Queue records: a data frame right after its binary stamp frame.
class RecordScanner {
 public:
  // With a null `into`, records are only counted, as Open and the skip in RemoveSettledGenerations
  // do.
  explicit RecordScanner(std::deque<QueuedFrame>* into) : into_(into) {}

  // `kept` is what the deframer held and `length` the frame's full length; they differ when a
  // frame was cut short, and such a frame never ends a record.
  void OnFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length) {
    const bool whole = static_cast<std::int64_t>(kept) == length;
    if (const std::optional<std::int64_t> millis = BinaryStampMillis(frame, kept); millis && whole) {
      stamp_ = millis;
      return;
    }
    // The low nibble of a KISS frame's first byte is its command. The data frame is copied without
    // that byte.
    if (stamp_ && whole && (frame[0] & 0x0FU) == kDataCommand) {
      recordEnded_ = true;
      if (into_ != nullptr) {
        into_->push_back(QueuedFrame{*stamp_, std::vector<std::uint8_t>(frame + 1, frame + kept)});
      }
    }
    // Any frame other than a stamp clears it, so each stamp pairs with at most the very next
    // frame, and a data frame with no stamp right before it is skipped.
    stamp_.reset();
  }

  // Whether the byte just pushed ended a record.
  bool TakeRecordEnd() { return std::exchange(recordEnded_, false); }

 private:
  std::deque<QueuedFrame>* into_;
  std::optional<std::int64_t> stamp_;
  bool recordEnded_ = false;
};

struct ScanResult {
  std::uint64_t records = 0;
  std::uint64_t endOffset = 0;  // after the last record read
  int errorNumber = 0;          // 0: read as far as asked
};

// Reads up to `limit` records from `offset`, a record's start; a missing
// file holds none.
ScanResult ScanRecords(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t limit,
                       std::deque<QueuedFrame>* into) {
  // endOffset starts at `offset`, so a scan that finds no record leaves the read position where it
  // was.
  ScanResult result{0, offset, 0};
  if (limit == 0) {
    return result;
  }
  // errno is cleared first, so a failure that sets none reports EIO instead of a stale number.
  errno = 0;
  const FileHandle file = OpenFile(path, "rb");
  if (!file) {
    // A missing file is no error, just zero records.
    result.errorNumber = errno == ENOENT ? 0 : (errno != 0 ? errno : EIO);
    return result;
  }
  if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0) {
    result.errorNumber = errno != 0 ? errno : EIO;
    return result;
  }
  RecordScanner scanner(into);
  KissDeframer<RecordScanner> deframer(scanner);
  std::vector<std::uint8_t> block(kReadBlock);
  std::uint64_t position = offset;
  while (result.records < limit) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    // Byte by byte, to know where each record ends.
    for (std::size_t i = 0; i < got && result.records < limit; ++i) {
      deframer.Push(&block[i], 1);
      ++position;
      if (scanner.TakeRecordEnd()) {
        ++result.records;
        result.endOffset = position;
      }
    }
    // A short read means end of file or an error, and ferror tells which.
    if (got < block.size()) {
      if (std::ferror(file.get()) != 0) {
        result.errorNumber = errno != 0 ? errno : EIO;
      }
      break;
    }
  }
  return result;
}

// The number N of "queue-N.kss" or "queue-N.done"; none for other names.
std::optional<std::uint64_t> GenerationOf(const std::string& name, std::string_view extension) {
  // "queue-12.kss" gives 12. "queue-.kss" fails the length check, and "queue-1a.kss" or
  // "queue-+1.kss" fail because the number does not reach the extension.
  if (name.size() <= kPrefix.size() + extension.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(extension)) {
    return std::nullopt;
  }
  const char* first = name.data() + kPrefix.size();
  const char* last = name.data() + name.size() - extension.size();
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last) {
    return std::nullopt;
  }
  return number;
}

// Cuts `path` back to `size` bytes where it is longer; 0 or an errno value.
int CutBackTo(const std::filesystem::path& path, std::uint64_t size) {
  std::error_code error;
  const std::uintmax_t now = std::filesystem::file_size(path, error);
  if (error) {
    // A missing file has nothing to cut. A file is never lengthened: one of 900 bytes asked to be
    // 960 is left alone.
    return error == std::errc::no_such_file_or_directory ? 0 : error.value();
  }
  if (now > size) {
    std::filesystem::resize_file(path, size, error);
  }
  return error ? error.value() : 0;
}

}  // namespace

std::string ForwardQueueErrorText(const ForwardQueueError& error) {
  std::string_view what;
  switch (error.kind) {
    case ForwardQueueError::Kind::CreateFolder:
      what = "Forward queue folder could not be made: ";
      break;
    case ForwardQueueError::Kind::Locked:
      what = "Forward queue is in use by another program: ";
      break;
    case ForwardQueueError::Kind::Open:
      what = "Forward queue file could not be opened: ";
      break;
    case ForwardQueueError::Kind::Read:
      what = "Forward queue file could not be read: ";
      break;
    case ForwardQueueError::Kind::Write:
      what = "Forward queue file could not be written: ";
      break;
  }
  return std::string(what) + Utf8FromPath(error.path) + ": " + ErrorReason(error.errorNumber);
}

ForwardQueue::ForwardQueue(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path ForwardQueue::FramesPath(std::uint64_t number) const {
  return folder_ / (std::string(kPrefix) + std::to_string(number) + std::string(kFramesExtension));
}

std::filesystem::path ForwardQueue::DonePath(std::uint64_t number) const {
  return folder_ / (std::string(kPrefix) + std::to_string(number) + std::string(kDoneExtension));
}

std::optional<ForwardQueueError> ForwardQueue::Open() {
  // Close runs first, so opening twice starts from an empty state.
  Close();
  lastError_.reset();
  std::error_code madeError;
  std::filesystem::create_directories(folder_, madeError);
  if (madeError) {
    Fail(ForwardQueueError::Kind::CreateFolder, folder_, madeError.value());
    return lastError_;
  }
  const std::filesystem::path lockPath = folder_ / "lock";
  errno = 0;
  // Appending mode creates the lock file if needed without emptying it.
  FileHandle lock = OpenFile(lockPath, "ab");
  if (!lock) {
    Fail(ForwardQueueError::Kind::Open, lockPath, errno != 0 ? errno : EIO);
    return lastError_;
  }
  if (!LockWholeFile(lock.get())) {
    Fail(ForwardQueueError::Kind::Locked, folder_, errno != 0 ? errno : EWOULDBLOCK);
    return lastError_;
  }

  // Every generation named by a frames file or a fates file, oldest first.
  std::map<std::uint64_t, bool> numbers;  // true: its frames file exists
  std::error_code listError;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, listError)) {
    const std::string name = Utf8FromPath(entry.path().filename());
    if (const auto number = GenerationOf(name, kFramesExtension)) {
      numbers[*number] = true;
    } else if (const auto doneNumber = GenerationOf(name, kDoneExtension)) {
      // try_emplace keeps a `true` already stored when the fates file is listed after its frames
      // file.
      numbers.try_emplace(*doneNumber, false);
    }
  }
  if (listError) {
    Fail(ForwardQueueError::Kind::Read, folder_, listError.value());
    return lastError_;
  }
  for (const auto& [number, hasFrames] : numbers) {
    // The next new generation takes a number above every one found, so no old file is reused.
    nextNumber_ = std::max(nextNumber_, number + 1);
    Generation generation{number, 0, 0};
    // Reset on each generation, so after the loop it holds the last generation's whole-frame
    // bytes, or 0 when that one has only a fates file.
    appendEnd_ = 0;  // the last generation's counts
    if (hasFrames) {
      const ScanResult scan = ScanRecords(FramesPath(number), 0, UINT64_MAX, nullptr);
      if (scan.errorNumber != 0) {
        Fail(ForwardQueueError::Kind::Read, FramesPath(number), scan.errorNumber);
        return lastError_;
      }
      // A torn frame at the end goes, so the next one is not glued to it.
      if (const int cutError = CutBackTo(FramesPath(number), scan.endOffset); cutError != 0) {
        Fail(ForwardQueueError::Kind::Write, FramesPath(number), cutError);
        return lastError_;
      }
      generation.frames = scan.records;
      appendEnd_ = scan.endOffset;
    }
    std::error_code doneError;
    const std::uintmax_t done = std::filesystem::file_size(DonePath(number), doneError);
    // Marks beyond the frame count are ignored: a fates file of 7 bytes beside 5 frames gives
    // settled 5. Settle later cuts the file back to 5 before adding to it. A missing fates file
    // gives 0.
    generation.settled = doneError ? 0 : std::min<std::uint64_t>(done, generation.frames);
    generations_.push_back(generation);
  }
  // The lock is kept only on success, and IsOpen depends on it.
  lock_ = std::move(lock);
  syncPacer_.Synced();
  // Drops generations already fully settled and moves readOffset_ past the settled frames of the
  // new front.
  RemoveSettledGenerations();
  return lastError_;
}

void ForwardQueue::Close() {
  // Syncs only while open; every field but nextNumber_ is reset.
  if (IsOpen()) {
    Sync();
  }
  appendFile_.reset();
  doneFile_.reset();
  lock_.reset();
  generations_.clear();
  window_.clear();
  readOffset_ = 0;
  appendEnd_ = 0;
  newGenerationNext_ = false;
  framesUnsynced_ = fatesUnsynced_ = folderUnsynced_ = false;
}

bool ForwardQueue::Sync() {
  syncPacer_.Synced();
  bool synced = true;
  // The frames flag refers to the newest generation's file and the fates flag to the oldest
  // generation's file. Each step runs even when an earlier one failed.
  if (framesUnsynced_ && appendFile_) {
    errno = 0;
    if (!SyncFile(appendFile_.get())) {
      synced = Fail(ForwardQueueError::Kind::Write, FramesPath(generations_.back().number),
                    errno != 0 ? errno : EIO);
    }
  }
  if (fatesUnsynced_ && doneFile_) {
    errno = 0;
    if (!SyncFile(doneFile_.get())) {
      synced = Fail(ForwardQueueError::Kind::Write, DonePath(generations_.front().number),
                    errno != 0 ? errno : EIO);
    }
  }
  if (folderUnsynced_) {
    errno = 0;
    if (!SyncFolder(folder_)) {
      synced = Fail(ForwardQueueError::Kind::Write, folder_, errno != 0 ? errno : EIO);
    }
  }
  // All three flags are cleared whatever the outcome.
  framesUnsynced_ = fatesUnsynced_ = folderUnsynced_ = false;
  return synced;
}

std::optional<std::chrono::milliseconds> ForwardQueue::SyncDueIn() const {
  if (!framesUnsynced_ && !fatesUnsynced_ && !folderUnsynced_) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(syncPacer_.DueInMillis());
}

void ForwardQueue::SyncWhenDue() {
  if (syncPacer_.Due()) {
    Sync();
  }
}

std::uint64_t ForwardQueue::Waiting() const {
  std::uint64_t waiting = 0;
  for (const Generation& generation : generations_) {
    // With generations of (5 frames, 2 settled) and (3, 0), 6 wait.
    waiting += generation.frames - generation.settled;
  }
  return waiting;
}

bool ForwardQueue::Append(std::span<const std::uint8_t> frame, std::int64_t unixMillis) {
  if (!IsOpen()) {
    return false;
  }
  // A new generation is started when none exists or when the last failed write could not be cut
  // back.
  if (generations_.empty() || newGenerationNext_) {
    if (generations_.empty()) {
      // A first generation is also the front, so reading begins at its start.
      readOffset_ = 0;
    }
    // The old file is synced before it is let go, since later syncs only see the new file.
    if (appendFile_ && framesUnsynced_) {
      Sync();
    }
    generations_.push_back(Generation{nextNumber_++, 0, 0});
    appendFile_.reset();
    appendEnd_ = 0;
    newGenerationNext_ = false;
    // A new file will appear in the folder, so the folder itself needs a sync.
    folderUnsynced_ = true;
  }
  const std::filesystem::path path = FramesPath(generations_.back().number);
  if (!appendFile_) {
    errno = 0;
    appendFile_ = OpenFile(path, "ab");
    if (!appendFile_) {
      return Fail(ForwardQueueError::Kind::Open, path, errno != 0 ? errno : EIO);
    }
  }
  std::string bytes;
  // KISS escaping can at most double the payload; the rest covers the stamp frame and the frame
  // delimiters.
  bytes.reserve(frame.size() * 2 + 24);
  AppendBinaryStampFrame(bytes, unixMillis);
  AppendKissFrame(bytes, kDataCommand, {reinterpret_cast<const char*>(frame.data()), frame.size()});
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), appendFile_.get()) != bytes.size() ||
      std::fflush(appendFile_.get()) != 0) {
    const int errorNumber = errno != 0 ? errno : EIO;
    appendFile_.reset();
    // The part of the frame that got out is cut off, or the next frame would be glued to it.
    newGenerationNext_ = CutBackTo(path, appendEnd_) != 0;
    return Fail(ForwardQueueError::Kind::Write, path, errorNumber);
  }
  appendEnd_ += bytes.size();
  ++generations_.back().frames;
  framesUnsynced_ = true;
  SyncWhenDue();
  return true;
}

const QueuedFrame* ForwardQueue::Front() {
  // ReadAhead returns true with nothing read when no generation exists, so an empty queue gives
  // null without an error.
  if (window_.empty() && !ReadAhead()) {
    return nullptr;
  }
  return window_.empty() ? nullptr : &window_.front();
}

bool ForwardQueue::ReadAhead() {
  if (generations_.empty()) {
    return true;
  }
  const Generation& front = generations_.front();
  // Frames neither settled nor already in the window. With 300 frames, 10 settled and an empty
  // window, 290 are unread, and the limit is 256.
  const std::uint64_t unread = front.frames - front.settled - window_.size();
  const std::uint64_t limit = std::min<std::uint64_t>(unread, kWindowFrames - window_.size());
  const ScanResult scan = ScanRecords(FramesPath(front.number), readOffset_, limit, &window_);
  // Finding fewer records than counted means the file is shorter than the counts say; this is
  // reported as a read error, with EIO when no errno came.
  if (scan.errorNumber != 0 || scan.records < limit) {
    window_.clear();
    return Fail(ForwardQueueError::Kind::Read, FramesPath(front.number),
                scan.errorNumber != 0 ? scan.errorNumber : EIO);
  }
  readOffset_ = scan.endOffset;
  return true;
}

bool ForwardQueue::Settle(FrameFate fate) {
  if (window_.empty() || generations_.empty()) {
    return false;
  }
  Generation& front = generations_.front();
  const std::filesystem::path path = DonePath(front.number);
  // The fates file is opened lazily and cut back to the settled count first. After a failed write
  // it may hold a mark for a frame that was never settled.
  if (!doneFile_) {
    // A mark left by a failed write would settle the next frame unsent.
    if (const int cutError = CutBackTo(path, front.settled); cutError != 0) {
      return Fail(ForwardQueueError::Kind::Write, path, cutError);
    }
    errno = 0;
    doneFile_ = OpenFile(path, "ab");
    if (!doneFile_) {
      return Fail(ForwardQueueError::Kind::Open, path, errno != 0 ? errno : EIO);
    }
  }
  const char mark = fate == FrameFate::Sent ? kSentMark : kRejectedMark;
  errno = 0;
  if (std::fputc(mark, doneFile_.get()) == EOF || std::fflush(doneFile_.get()) != 0) {
    const int errorNumber = errno != 0 ? errno : EIO;
    // Dropping the handle makes the next Settle cut any partly written mark before writing again.
    doneFile_.reset();
    return Fail(ForwardQueueError::Kind::Write, path, errorNumber);
  }
  window_.pop_front();
  ++front.settled;
  fatesUnsynced_ = true;
  // A successful settle clears an earlier error, so LastError reflects the latest attempt.
  lastError_.reset();
  RemoveSettledGenerations();
  SyncWhenDue();
  return true;
}

void ForwardQueue::RemoveSettledGenerations() {
  while (!generations_.empty() && generations_.front().settled >= generations_.front().frames) {
    const std::uint64_t number = generations_.front().number;
    // The fates file always belongs to the front generation, and the frames file is closed only
    // when the removed generation is also the newest.
    doneFile_.reset();
    if (generations_.size() == 1) {
      appendFile_.reset();
    }
    // The frames go first: a fates file left alone is harmless, frames
    // without their fates would be sent again.
    std::error_code ignored;
    std::filesystem::remove(FramesPath(number), ignored);
    std::filesystem::remove(DonePath(number), ignored);
    generations_.pop_front();
    window_.clear();
    // The next generation is read from its start.
    readOffset_ = 0;
  }
  // Only a front left with settled frames by Open gets here. Its settled records are scanned to
  // find where reading resumes; with settled 3, readOffset_ lands after the third record.
  if (!generations_.empty() && window_.empty() && readOffset_ == 0 && generations_.front().settled > 0) {
    const Generation& front = generations_.front();
    const ScanResult skipped = ScanRecords(FramesPath(front.number), 0, front.settled, nullptr);
    readOffset_ = skipped.endOffset;
  }
}

// Returns false so callers can return its result directly.
bool ForwardQueue::Fail(ForwardQueueError::Kind kind, const std::filesystem::path& path, int errorNumber) {
  lastError_ = ForwardQueueError{kind, path, errorNumber};
  return false;
}

}  // namespace vornel
