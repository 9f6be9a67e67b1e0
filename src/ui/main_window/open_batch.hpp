#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kiss/kiss_decoder.hpp"
#include "kiss/log_reader.hpp"
#include "serverlog/server_log.hpp"
#include "store/record_store.hpp"

namespace vornel {

// What an open batch tells the window, always on the window's thread.
class OpenBatchListener {
 public:
  OpenBatchListener() = default;
  OpenBatchListener(const OpenBatchListener&) = default;
  OpenBatchListener& operator=(const OpenBatchListener&) = default;
  OpenBatchListener(OpenBatchListener&&) = default;
  OpenBatchListener& operator=(OpenBatchListener&&) = default;
  virtual ~OpenBatchListener() = default;

  // A file's turn begins: the first one's before Start returns, each next
  // one's once the file before it is in the store.
  virtual void FileBegins(const std::string& path) = 0;
  // A file could not be opened; `text` is the "Open Error" message.
  virtual void ShowOpenError(std::string_view title, std::string_view text) = 0;
  // A file's records are in the store (also when it held none).
  virtual void FileDecoded() = 0;
  // The status line: the progress while the batch runs, then its closing text.
  virtual void ShowBatchStatus(const std::string& text) = 0;
  virtual void BatchEnded() = 0;
};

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

// "Open Kissfile", "Open Serverlog" or "Add Kissfile" on a selection (each
// file read as its content says: a KISS log or a server log): a worker thread decodes
// the files one after the other, each into a batch of records of its own;
// each file's records are appended to the store on the window's thread once
// that file is done, so commands run between two files see the files
// finished so far. The caller's KissDecoder serves every file: the
// reception time carries over from file to file.
class OpenBatch final : public QObject {
  Q_OBJECT

 public:
  // `closingNote` follows the closing status text.
  OpenBatch(std::vector<std::string> paths, KissDecoder& decoder, RecordStore& store,
            OpenBatchListener& listener, std::string closingNote = {});
  OpenBatch(const OpenBatch&) = delete;
  OpenBatch& operator=(const OpenBatch&) = delete;
  OpenBatch(OpenBatch&&) = delete;
  OpenBatch& operator=(OpenBatch&&) = delete;
  ~OpenBatch() override;

  // Begins with the first file; `paths` must not be empty.
  void Start();
  // Stops reading and waits for the worker; nothing more reaches the store
  // or the listener.
  void Stop();

  [[nodiscard]] bool Running() const { return started_ && !ended_ && !stopped_; }
  // True while a file's records go into the store: the store's observers
  // are told of them before FileDecoded.
  [[nodiscard]] bool AppendingFile() const { return appendingFile_; }

 private:
  struct DecodedFile {
    std::size_t index;
    RecordBatch records;
    DecodeFileResult result;
    SkippedEntries skipped;
    std::uint64_t frames = 0;  // read from the file, time stamps included
    bool beacons = false;      // the file held at least one
  };

  void Work();
  void Deliver(DecodedFile file);
  void WakeWindowThread();
  // The next file done, or none; `finished` tells whether the worker is done.
  std::optional<DecodedFile> TakeDone(bool& finished);
  void TakeIntoStore();
  bool Handle(const QElapsedTimer& busy);
  bool HasDone();
  void End();
  void ShowProgress();
  [[nodiscard]] std::string ClosingStatus() const;

  const std::vector<std::string> paths_;
  KissDecoder& decoder_;
  RecordStore& store_;
  OpenBatchListener& listener_;
  const std::string closingNote_;
  std::uint64_t droppedBefore_ = 0;  // the store's dropped duplicates at the start

  std::uint64_t totalBytes_ = 0;
  std::atomic<std::uint64_t> bytesRead_{0};
  std::atomic<std::size_t> fileIndex_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> wakePending_{false};
  std::thread worker_;
  QTimer progressTimer_;
  QTimer nextTurn_;

  std::mutex doneMutex_;
  std::deque<DecodedFile> done_;  // guarded by doneMutex_
  bool workerFinished_ = false;   // guarded by doneMutex_

  // Window thread only.
  bool started_ = false;
  bool ended_ = false;
  bool stopped_ = false;
  bool taking_ = false;
  bool appendingFile_ = false;
  std::optional<DecodeFileResult> lastResult_;
  SkippedEntries skipped_;  // the server logs' bad lines so far
  std::vector<LogWithoutBeacons> withoutBeacons_;
  std::optional<DecodedFile> appending_;  // the file going into the store
};

}  // namespace vornel
