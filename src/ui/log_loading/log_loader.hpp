#pragma once

// The log-loading room: "Open Kissfile", "Open Serverlog" and "Add Kissfile"
// without the window (Qt Core only, no widget).
//
//   paths -> LogLoader (sorted; "Add" skips the logs already loaded)
//     -> a worker thread: DecodeLogFile (serverlog) into one RecordBatch a
//        file, a KissDecoder per command so stamps carry over within it
//     -> the window's thread: each file's batch into the RecordStore once
//        that file is done, in turns short enough to keep the window live
//     -> signals: fileBegins, openError, fileDecoded, status, batchEnded
//
// The window hands it paths and follows its signals; it reads no control.
// The logs loaded are the store's file sources (RecordStore::SourceFiles),
// so they go with the store's Reset: "Add Kissfile" skips them, and the
// exports never write over one of them.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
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
#include "ui/log_loading/batch_text.hpp"

namespace vornel {

class LogLoader final : public QObject {
  Q_OBJECT

 public:
  // Where the batch of the last command stands.
  enum class State : std::uint8_t {
    Idle,     // no batch yet
    Running,  // files are decoded and taken into the store
    Ended,    // every file was read, the closing status shown
    Stopped,  // stopped before its end: nothing more of it arrives
  };

  // `store` outlives the loader.
  explicit LogLoader(RecordStore& store, QObject* parent = nullptr);
  LogLoader(const LogLoader&) = delete;
  LogLoader& operator=(const LogLoader&) = delete;
  LogLoader(LogLoader&&) = delete;
  LogLoader& operator=(LogLoader&&) = delete;
  ~LogLoader() override;

  // "Open Kissfile": `paths` become the selection, decoded in sorted order
  // into the store. The reception time carries over from file to file of
  // the selection, never from a log of an earlier command.
  void Open(std::vector<std::string> paths);
  // "Add Kissfile": the files of `paths` that are not loaded yet (the same
  // file under another path included) are decoded in sorted order and
  // appended; the stamps carry over within the selection only.
  void Add(std::vector<std::string> paths);
  // Stops reading and waits for the worker; nothing more of the batch
  // reaches the store or the signals.
  void Stop();

  // True, with the status text saying so, while a batch runs: `command`
  // is refused.
  bool Refuses(std::string_view command);

  [[nodiscard]] State state() const { return state_; }
  [[nodiscard]] bool Running() const { return state_ == State::Running; }
  // True while a file's records go into the store: the store's observers
  // are told of them before fileDecoded.
  [[nodiscard]] bool AppendingFile() const { return appendingFile_; }
  // The files of the last open, sorted as they are decoded.
  [[nodiscard]] const std::vector<std::string>& Selection() const { return selection_; }

 signals:
  // A batch begins; batchEnded follows unless it is stopped.
  void batchStarting();
  // A file's turn begins: the first one's before Open or Add returns, each
  // next one's once the file before it is in the store.
  void fileBegins(const std::string& path);
  // A file could not be opened; `text` is the message.
  void openError(const std::string& title, const std::string& text);
  // A file's records are in the store (also when it held none); `added`:
  // by "Add Kissfile".
  void fileDecoded(bool added);
  // The status line: the progress while a batch runs, then its closing text.
  void status(const std::string& text);
  void batchEnded();

 private:
  struct DecodedFile {
    std::size_t index;
    RecordBatch records;
    DecodeFileResult result;
    SkippedEntries skipped;
    std::uint64_t frames = 0;  // read from the file, time stamps included
    bool beacons = false;      // the file held at least one
  };
  // One command's files, shared with its worker thread.
  struct Batch {
    std::vector<std::string> paths;
    std::string closingNote;  // follows the closing status text
    bool adding = false;      // appends to what was loaded
    // A decoder of its own per command, so no time stamp of the logs loaded
    // before stamps the ones of this command.
    KissDecoder decoder;
    std::uint64_t droppedBefore = 0;  // the store's dropped duplicates at the start
    std::uint64_t totalBytes = 0;
    std::atomic<std::uint64_t> bytesRead{0};
    std::atomic<std::size_t> fileIndex{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> wakePending{false};
    std::thread worker;

    std::mutex doneMutex;
    std::deque<DecodedFile> done;  // guarded by doneMutex
    bool workerFinished = false;   // guarded by doneMutex

    // Window thread only.
    std::optional<DecodeFileResult> lastResult;
    SkippedEntries skipped;  // the server logs' bad lines so far
    std::vector<LogWithoutBeacons> withoutBeacons;
    std::optional<DecodedFile> appending;  // the file going into the store
  };

  void StartBatch(std::vector<std::string> paths, bool adding, std::string closingNote);
  void Work(Batch& batch);
  void Deliver(Batch& batch, DecodedFile file);
  void WakeWindowThread(Batch& batch);
  // The next file the worker finished, or none; `workerDone` tells whether
  // the worker is done with every file.
  std::optional<DecodedFile> NextDecodedFile(bool& workerDone);
  [[nodiscard]] bool MoreToTake();
  void TakeIntoStore();
  bool AppendToStore(const QElapsedTimer& busy);
  void End();
  void ShowProgress();
  [[nodiscard]] std::string ClosingStatus() const;

  RecordStore& store_;
  std::unique_ptr<Batch> batch_;
  State state_ = State::Idle;
  bool taking_ = false;  // TakeIntoStore runs (an error box's event loop may call it again)
  bool appendingFile_ = false;
  std::vector<std::string> selection_;
  QTimer progressTimer_;
  QTimer nextTurn_;
};

}  // namespace vornel
