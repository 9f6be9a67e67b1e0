#include "ui/log_loading/log_loader.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "common/file_io.hpp"
#include "common/log_order.hpp"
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

std::string JoinedPaths(const std::vector<std::string>& paths) {
  std::string joined;
  for (const std::string& path : paths) {
    joined += (joined.empty() ? "" : ", ") + path;
  }
  return joined;
}

}  // namespace

LogLoader::LogLoader(RecordStore& store, QObject* parent) : QObject(parent), store_(store) {
  progressTimer_.setInterval(kProgressIntervalMs);
  connect(&progressTimer_, &QTimer::timeout, this, [this] { ShowProgress(); });
  // A timer, not a queued call: queued calls one after the other keep the
  // window's timers (the progress, a live link's) from running until the
  // last one.
  nextTurn_.setSingleShot(true);
  nextTurn_.setInterval(0);
  connect(&nextTurn_, &QTimer::timeout, this, [this] { TakeIntoStore(); });
}

LogLoader::~LogLoader() { Stop(); }

// The files are decoded off the window's thread; the window stays usable
// and takes each file's records once that file is done.
void LogLoader::Open(std::vector<std::string> paths) {
  if (paths.empty()) {
    return;
  }
  SortLogPaths(paths);
  selection_ = paths;
  StartBatch(std::move(paths), false, {});
}

void LogLoader::Add(std::vector<std::string> paths) {
  SortLogPaths(paths);
  std::set<std::filesystem::path> loaded;
  for (const std::string& path : store_.SourceFiles()) {
    loaded.insert(ResolvedPath(path));
  }
  std::vector<std::string> added;
  std::vector<std::string> skipped;
  for (std::string& path : paths) {
    (loaded.insert(ResolvedPath(path)).second ? added : skipped).push_back(std::move(path));
  }
  const std::string skippedNote =
      skipped.empty() ? std::string() : "already loaded, not added again: " + JoinedPaths(skipped);
  if (added.empty()) {
    emit status("Add Kissfile: " + skippedNote);
    return;
  }
  StartBatch(std::move(added), true, skipped.empty() ? std::string() : "; " + skippedNote);
}

void LogLoader::StartBatch(std::vector<std::string> paths, bool adding, std::string closingNote) {
  Stop();
  // The batch before and its decoder go only once its worker is done.
  batch_ = std::make_unique<Batch>();
  Batch& batch = *batch_;
  batch.paths = std::move(paths);
  batch.closingNote = std::move(closingNote);
  batch.adding = adding;
  emit batchStarting();
  state_ = State::Running;
  batch.droppedBefore = store_.DroppedDuplicates();
  for (const std::string& path : batch.paths) {
    batch.totalBytes += FileSize(path);
  }
  emit fileBegins(batch.paths.front());
  ShowProgress();
  progressTimer_.start();
  batch.worker = std::thread([this, &batch] { Work(batch); });
}

void LogLoader::Stop() {
  if (batch_ == nullptr) {
    return;
  }
  batch_->stop.store(true);
  if (batch_->worker.joinable()) {
    batch_->worker.join();
  }
  progressTimer_.stop();
  nextTurn_.stop();
  if (state_ == State::Running) {
    state_ = State::Stopped;
  }
  batch_->appending.reset();
  const std::lock_guard lock(batch_->doneMutex);
  batch_->done.clear();
}

bool LogLoader::Refuses(std::string_view command) {
  if (!Running()) {
    return false;
  }
  emit status(std::string(command) + " refused: log files are still being decoded");
  return true;
}

// The worker thread: the window thread touches neither the decoder nor a
// file's records until they are delivered.
void LogLoader::Work(Batch& batch) {
  KissDecoder& decoder = batch.decoder;
  for (std::size_t k = 0; k < batch.paths.size() && !batch.stop.load(); ++k) {
    batch.fileIndex.store(k);
    RecordBatch records(SourceInfo{SourceInfo::Kind::File, batch.paths[k]});
    const std::uint64_t framesBefore = decoder.FramesRead();
    decoder.SetRecordSink(&records);
    LogFileResult result = DecodeLogFile(
        PathFromUtf8(batch.paths[k]), decoder,
        [&records](std::uint32_t observer, const std::string& name) {
          records.BeginObserver(observer, name);
        },
        FileReadControl{&batch.bytesRead, &batch.stop});
    decoder.SetRecordSink(nullptr);
    if (result.file.outcome == DecodeFileResult::Outcome::Stopped) {
      break;
    }
    // The block summaries are made here, not on the window's thread.
    records.Seal();
    const std::uint64_t frames = decoder.FramesRead() - framesBefore;
    const bool beacons = records.size() > 0;
    Deliver(batch, DecodedFile{k, std::move(records), std::move(result.file), std::move(result.skipped),
                               frames, beacons});
  }
  {
    const std::lock_guard lock(batch.doneMutex);
    batch.workerFinished = true;
  }
  WakeWindowThread(batch);
}

void LogLoader::Deliver(Batch& batch, DecodedFile file) {
  {
    const std::lock_guard lock(batch.doneMutex);
    batch.done.push_back(std::move(file));
  }
  WakeWindowThread(batch);
}

// One call waiting is enough, as each takes what is done by then: a call
// for every small file would run turn after turn, and the window's timers
// would wait for all of them. A call left over from a batch stopped before
// finds nothing of its own to take.
void LogLoader::WakeWindowThread(Batch& batch) {
  if (!batch.wakePending.exchange(true)) {
    QMetaObject::invokeMethod(
        this, [this] { TakeIntoStore(); }, Qt::QueuedConnection);
  }
}

std::optional<LogLoader::DecodedFile> LogLoader::NextDecodedFile(bool& workerDone) {
  const std::lock_guard lock(batch_->doneMutex);
  workerDone = batch_->workerFinished && batch_->done.empty();
  if (batch_->done.empty()) {
    return std::nullopt;
  }
  DecodedFile file = std::move(batch_->done.front());
  batch_->done.pop_front();
  return file;
}

bool LogLoader::MoreToTake() {
  const std::lock_guard lock(batch_->doneMutex);
  return !batch_->done.empty() || batch_->workerFinished;
}

void LogLoader::TakeIntoStore() {
  // An error box runs an event loop of its own, which may call this again:
  // the call that showed it goes on once it is closed.
  if (taking_ || !Running()) {
    return;
  }
  Batch& batch = *batch_;
  batch.wakePending.store(false);
  taking_ = true;
  bool workerDone = false;
  // Files that are done together go into the store together, and the views
  // are brought up to date once for all of them: many small logs cost no
  // view refresh each. The event loop gets its turn again after a while.
  QElapsedTimer busy;
  busy.start();
  bool viewsBehind = false;
  while (Running() && busy.elapsed() < kLongestTakeMs) {
    if (!batch.appending) {
      batch.appending = NextDecodedFile(workerDone);
      if (!batch.appending) {
        break;
      }
      if (batch.appending->result.outcome == DecodeFileResult::Outcome::NotOpened && viewsBehind) {
        // The window shows the files before it when the box comes up.
        emit fileDecoded(batch.adding);
        viewsBehind = false;
      }
    }
    viewsBehind = AppendToStore(busy) || viewsBehind;
  }
  if (viewsBehind && Running()) {
    emit fileDecoded(batch.adding);
  }
  taking_ = false;
  if (workerDone && Running()) {
    End();
  } else if (Running() && (batch.appending || MoreToTake())) {
    nextTurn_.start();
  }
}

// What decoding the file on the window's thread did, in the same order.
// True when its records went into the store and the views are yet to
// follow (fileDecoded). A file whose records the store takes in steps (it
// drops duplicates) goes on in the next turn when this one's time is up.
bool LogLoader::AppendToStore(const QElapsedTimer& busy) {
  Batch& batch = *batch_;
  bool decoded = false;
  if (batch.appending->result.outcome != DecodeFileResult::Outcome::NotOpened) {
    constexpr std::size_t kStepRecords = 16384;
    appendingFile_ = true;
    bool more = store_.AppendSome(batch.appending->records, kStepRecords);
    while (more && busy.elapsed() < kLongestTakeMs) {
      more = store_.AppendSome(batch.appending->records, kStepRecords);
    }
    appendingFile_ = false;
    if (more) {
      return true;
    }
    decoded = true;
    // A log that could not be read to its end says so already.
    if (!batch.appending->beacons && batch.appending->result.complete()) {
      batch.withoutBeacons.push_back({batch.paths[batch.appending->index], batch.appending->frames});
    }
  }
  // Done with: an error box below runs an event loop, in which the batch
  // may be stopped.
  DecodedFile file = std::move(*batch.appending);
  batch.appending.reset();
  if (!decoded) {
    emit openError("Open Error", file.result.message);
  }
  batch.lastResult = std::move(file.result);
  batch.skipped.Join(file.skipped);
  if (file.index + 1 < batch.paths.size() && Running()) {
    emit fileBegins(batch.paths[file.index + 1]);
  }
  return decoded;
}

void LogLoader::End() {
  state_ = State::Ended;
  progressTimer_.stop();
  nextTurn_.stop();
  if (batch_->worker.joinable()) {
    batch_->worker.join();
  }
  emit status(ClosingStatus());
  emit batchEnded();
}

void LogLoader::ShowProgress() {
  const Batch& batch = *batch_;
  emit status(BatchProgressText(batch.fileIndex.load() + 1, batch.paths.size(), batch.bytesRead.load(),
                                batch.totalBytes));
}

// The last file's path, or why it could not be read to its end; then the
// repeats dropped, the server logs' bad lines and the caller's note.
std::string LogLoader::ClosingStatus() const {
  const Batch& batch = *batch_;
  std::string text = batch.lastResult && batch.lastResult->outcome == DecodeFileResult::Outcome::ReadError
                         ? batch.lastResult->message
                         : batch.paths.back();
  // A reset while the batch ran (a live link's) starts the count anew.
  const std::uint64_t dropped = store_.DroppedDuplicates();
  text += DroppedDuplicatesNote(dropped >= batch.droppedBefore ? dropped - batch.droppedBefore : dropped);
  if (batch.skipped.count > 0) {
    text += "; " + batch.skipped.Summary();
  }
  return text + batch.closingNote + NoBeaconsNote(batch.withoutBeacons);
}

}  // namespace vornel
