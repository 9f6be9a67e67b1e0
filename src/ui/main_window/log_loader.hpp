#pragma once

// "Open Kissfile" and "Add Kissfile" without the window: which files are
// decoded with which decoder, the batch that decodes them off the window's
// thread, and the logs already loaded. The window hands it paths and
// follows its signals; it reads no control.
//
// The logs loaded are the store's file sources (RecordStore::SourceFiles),
// so they go with the store's Reset: "Add Kissfile" skips them, and the
// exports never write over one of them.

#include <QObject>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kiss/kiss_decoder.hpp"
#include "store/record_store.hpp"
#include "ui/main_window/open_batch.hpp"

namespace vornel {

class LogLoader final : public QObject, private OpenBatchListener {
  Q_OBJECT

 public:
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
  // Stops the batch; nothing more of it reaches the store or the signals.
  void Stop();

  // True, with the status text saying so, while a batch runs: `command`
  // is refused.
  bool Refuses(std::string_view command);

  [[nodiscard]] bool Running() const { return batch_ != nullptr && batch_->Running(); }
  // A file's records are going into the store: the views follow once
  // fileDecoded comes.
  [[nodiscard]] bool AppendingFile() const { return batch_ != nullptr && batch_->AppendingFile(); }
  // The files of the last open, sorted as they are decoded.
  [[nodiscard]] const std::vector<std::string>& Selection() const { return selection_; }

 signals:
  // A batch begins; batchEnded follows unless it is stopped.
  void batchStarting();
  void fileBegins(const std::string& path);
  // A file could not be opened; `text` is the message.
  void openError(const std::string& title, const std::string& text);
  // A file's records are in the store; `added`: by "Add Kissfile".
  void fileDecoded(bool added);
  void status(const std::string& text);
  void batchEnded();

 private:
  void StartBatch(const std::vector<std::string>& paths, bool adding, std::string closingNote);

  // OpenBatchListener.
  void FileBegins(const std::string& path) override;
  void ShowOpenError(std::string_view title, std::string_view text) override;
  void FileDecoded() override;
  void ShowBatchStatus(const std::string& text) override;
  void BatchEnded() override;

  RecordStore& store_;
  // A decoder of its own per command, so no time stamp of the logs loaded
  // before stamps the ones of this command.
  std::unique_ptr<KissDecoder> decoder_;
  std::unique_ptr<OpenBatch> batch_;
  bool adding_ = false;  // the batch running appends to what was loaded
  std::vector<std::string> selection_;
};

}  // namespace vornel
