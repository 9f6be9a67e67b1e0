/*
 * Runs "Open Kissfile" and "Add Kissfile" as batches. Each command sorts its paths and gets a
 * fresh KissDecoder and an OpenBatch. As the batch's listener, the loader turns each callback into
 * a Qt signal that the window follows. Starting a batch stops and destroys the one before, so at
 * most one exists.
 */
#include "ui/main_window/log_loader.hpp"

#include <filesystem>
#include <set>
#include <utility>

#include "common/file_io.hpp"
#include "common/log_order.hpp"

namespace vornel {
namespace {

std::string JoinedPaths(const std::vector<std::string>& paths) {
  std::string joined;
  for (const std::string& path : paths) {
    // {"a", "b"} joins to "a, b"; no paths give an empty text.
    joined += (joined.empty() ? "" : ", ") + path;
  }
  return joined;
}

}  // namespace

LogLoader::LogLoader(RecordStore& store, QObject* parent) : QObject(parent), store_(store) {}

LogLoader::~LogLoader() { Stop(); }

// The files are decoded off the window's thread; the window stays usable
// and takes each file's records once that file is done.
void LogLoader::Open(std::vector<std::string> paths) {
  // An empty selection leaves the previous selection and any running batch untouched.
  if (paths.empty()) {
    return;
  }
  SortLogPaths(paths);
  selection_ = std::move(paths);
  StartBatch(selection_, false, {});
}

void LogLoader::Add(std::vector<std::string> paths) {
  SortLogPaths(paths);
  // Resolved paths make the same file under another path count as loaded; because each new path is
  // inserted too, duplicates within `paths` are skipped as well.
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
  // When everything is skipped, only a status goes out: no batch starts.
  if (added.empty()) {
    emit status("Add Kissfile: " + skippedNote);
    return;
  }
  StartBatch(added, true, skipped.empty() ? std::string() : "; " + skippedNote);
}

void LogLoader::StartBatch(const std::vector<std::string>& paths, bool adding, std::string closingNote) {
  Stop();
  // The batch before holds the decoder it was given.
  batch_.reset();
  // The old batch is destroyed first, so it never outlives the decoder it refers to.
  decoder_ = std::make_unique<KissDecoder>();
  // Set before the batch starts, so each fileDecoded signal carries this command's flag.
  adding_ = adding;
  OpenBatchListener& listener = *this;
  batch_ = std::make_unique<OpenBatch>(paths, *decoder_, store_, listener, std::move(closingNote));
  // Emitted before Start, so the window has reacted before the batch's first callback.
  emit batchStarting();
  batch_->Start();
}

void LogLoader::Stop() {
  if (batch_ != nullptr) {
    batch_->Stop();
  }
}

bool LogLoader::Refuses(std::string_view command) {
  // When idle the command may run, and no status is sent.
  if (!Running()) {
    return false;
  }
  emit status(std::string(command) + " refused: log files are still being decoded");
  return true;
}

void LogLoader::FileBegins(const std::string& path) { emit fileBegins(path); }

void LogLoader::ShowOpenError(std::string_view title, std::string_view text) {
  emit openError(std::string(title), std::string(text));
}

void LogLoader::FileDecoded() { emit fileDecoded(adding_); }

void LogLoader::ShowBatchStatus(const std::string& text) { emit status(text); }

void LogLoader::BatchEnded() { emit batchEnded(); }

}  // namespace vornel
