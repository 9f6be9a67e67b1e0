#include "ui/main_window/open_batch.hpp"

#include <QElapsedTimer>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/file_io.hpp"
#include "serverlog/server_log_file.hpp"

namespace vornel {
namespace {

constexpr int kProgressIntervalMs = 100;
// How long one turn of taking files into the store may keep the event loop:
// about one frame of the screen.
constexpr qint64 kLongestTakeMs = 16;

std::uint64_t FileSize(const std::string& text) {
  const std::filesystem::path path = PathFromUtf8(text);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return 0;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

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
  if (const std::size_t others = logs.size() - 1; others > 0) {
    note += " nor in " + std::to_string(others) + (others == 1 ? " other log" : " other logs");
  }
  return note;
}

OpenBatch::OpenBatch(std::vector<std::string> paths, KissDecoder& decoder, RecordStore& store,
                     OpenBatchListener& listener, std::string closingNote)
    : paths_(std::move(paths)),
      decoder_(decoder),
      store_(store),
      listener_(listener),
      closingNote_(std::move(closingNote)) {
  progressTimer_.setInterval(kProgressIntervalMs);
  connect(&progressTimer_, &QTimer::timeout, this, [this] { ShowProgress(); });
  // A timer, not a queued call: queued calls one after the other keep the
  // window's timers (the progress, a live link's) from running until the
  // last one.
  nextTurn_.setSingleShot(true);
  nextTurn_.setInterval(0);
  connect(&nextTurn_, &QTimer::timeout, this, [this] { TakeIntoStore(); });
}

OpenBatch::~OpenBatch() { Stop(); }

void OpenBatch::Start() {
  started_ = true;
  droppedBefore_ = store_.DroppedDuplicates();
  for (const std::string& path : paths_) {
    totalBytes_ += FileSize(path);
  }
  listener_.FileBegins(paths_.front());
  ShowProgress();
  progressTimer_.start();
  worker_ = std::thread([this] { Work(); });
}

void OpenBatch::Stop() {
  stop_.store(true);
  if (worker_.joinable()) {
    worker_.join();
  }
  progressTimer_.stop();
  nextTurn_.stop();
  if (started_ && !ended_) {
    stopped_ = true;
  }
  appending_.reset();
  const std::lock_guard lock(doneMutex_);
  done_.clear();
}

// The worker thread: the window thread touches neither the decoder nor a
// file's batch until that batch is delivered.
void OpenBatch::Work() {
  for (std::size_t k = 0; k < paths_.size() && !stop_.load(); ++k) {
    fileIndex_.store(k);
    RecordBatch records(SourceInfo{SourceInfo::Kind::File, paths_[k]});
    const std::uint64_t framesBefore = decoder_.FramesRead();
    decoder_.SetRecordSink(&records);
    LogFileResult result = DecodeLogFile(
        PathFromUtf8(paths_[k]), decoder_,
        [&records](std::uint32_t observer, const std::string& name) {
          records.BeginObserver(observer, name);
        },
        FileReadControl{&bytesRead_, &stop_});
    decoder_.SetRecordSink(nullptr);
    if (result.file.outcome == DecodeFileResult::Outcome::Stopped) {
      break;
    }
    // The block summaries are made here, not on the window's thread.
    records.Seal();
    const std::uint64_t frames = decoder_.FramesRead() - framesBefore;
    const bool beacons = records.size() > 0;
    Deliver(DecodedFile{k, std::move(records), std::move(result.file), std::move(result.skipped), frames,
                        beacons});
  }
  {
    const std::lock_guard lock(doneMutex_);
    workerFinished_ = true;
  }
  WakeWindowThread();
}

void OpenBatch::Deliver(DecodedFile file) {
  {
    const std::lock_guard lock(doneMutex_);
    done_.push_back(std::move(file));
  }
  WakeWindowThread();
}

// One call waiting is enough, as each takes what is done by then: a call
// for every small file would run turn after turn, and the window's timers
// would wait for all of them.
void OpenBatch::WakeWindowThread() {
  if (!wakePending_.exchange(true)) {
    QMetaObject::invokeMethod(
        this, [this] { TakeIntoStore(); }, Qt::QueuedConnection);
  }
}

std::optional<OpenBatch::DecodedFile> OpenBatch::TakeDone(bool& finished) {
  const std::lock_guard lock(doneMutex_);
  finished = workerFinished_ && done_.empty();
  if (done_.empty()) {
    return std::nullopt;
  }
  DecodedFile file = std::move(done_.front());
  done_.pop_front();
  return file;
}

void OpenBatch::TakeIntoStore() {
  wakePending_.store(false);
  // An error box runs an event loop of its own, which may call this again:
  // the call that showed it goes on once it is closed.
  if (taking_ || !Running()) {
    return;
  }
  taking_ = true;
  bool finished = false;
  // Files that are done together go into the store together, and the views
  // are brought up to date once for all of them: many small logs cost no
  // view refresh each. The event loop gets its turn again after a while.
  QElapsedTimer busy;
  busy.start();
  bool viewsBehind = false;
  while (Running() && busy.elapsed() < kLongestTakeMs) {
    if (!appending_) {
      appending_ = TakeDone(finished);
      if (!appending_) {
        break;
      }
      if (appending_->result.outcome == DecodeFileResult::Outcome::NotOpened && viewsBehind) {
        // The window shows the files before it when the box comes up.
        listener_.FileDecoded();
        viewsBehind = false;
      }
    }
    viewsBehind = Handle(busy) || viewsBehind;
  }
  if (viewsBehind && Running()) {
    listener_.FileDecoded();
  }
  taking_ = false;
  if (finished && Running()) {
    End();
  } else if (Running() && (appending_ || HasDone())) {
    nextTurn_.start();
  }
}

bool OpenBatch::HasDone() {
  const std::lock_guard lock(doneMutex_);
  return !done_.empty() || workerFinished_;
}

// What decoding the file on the window's thread did, in the same order.
// True when its records went into the store and the views are yet to
// follow (FileDecoded). A file whose records the store takes in steps (it
// drops duplicates) goes on in the next turn when this one's time is up.
bool OpenBatch::Handle(const QElapsedTimer& busy) {
  bool decoded = false;
  if (appending_->result.outcome != DecodeFileResult::Outcome::NotOpened) {
    constexpr std::size_t kStepRecords = 16384;
    appendingFile_ = true;
    bool more = store_.AppendSome(appending_->records, kStepRecords);
    while (more && busy.elapsed() < kLongestTakeMs) {
      more = store_.AppendSome(appending_->records, kStepRecords);
    }
    appendingFile_ = false;
    if (more) {
      return true;
    }
    decoded = true;
    // A log that could not be read to its end says so already.
    if (!appending_->beacons && appending_->result.complete()) {
      withoutBeacons_.push_back({paths_[appending_->index], appending_->frames});
    }
  }
  // Done with: an error box below runs an event loop, in which the batch
  // may be stopped.
  DecodedFile file = std::move(*appending_);
  appending_.reset();
  if (!decoded) {
    listener_.ShowOpenError("Open Error", file.result.message);
  }
  lastResult_ = std::move(file.result);
  skipped_.Join(file.skipped);
  if (file.index + 1 < paths_.size() && Running()) {
    listener_.FileBegins(paths_[file.index + 1]);
  }
  return decoded;
}

void OpenBatch::End() {
  ended_ = true;
  progressTimer_.stop();
  nextTurn_.stop();
  if (worker_.joinable()) {
    worker_.join();
  }
  listener_.ShowBatchStatus(ClosingStatus());
  listener_.BatchEnded();
}

void OpenBatch::ShowProgress() {
  listener_.ShowBatchStatus(
      BatchProgressText(fileIndex_.load() + 1, paths_.size(), bytesRead_.load(), totalBytes_));
}

// The last file's path, or why it could not be read to its end; then the
// repeats dropped, the server logs' bad lines and the caller's note.
std::string OpenBatch::ClosingStatus() const {
  std::string status = lastResult_ && lastResult_->outcome == DecodeFileResult::Outcome::ReadError
                           ? lastResult_->message
                           : paths_.back();
  // A reset while the batch ran (a live link's) starts the count anew.
  const std::uint64_t dropped = store_.DroppedDuplicates();
  status += DroppedDuplicatesNote(dropped >= droppedBefore_ ? dropped - droppedBefore_ : dropped);
  if (skipped_.count > 0) {
    status += "; " + skipped_.Summary();
  }
  return status + closingNote_ + NoBeaconsNote(withoutBeacons_);
}

}  // namespace vornel
