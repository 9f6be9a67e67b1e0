#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

#include "live/session/day_file_recorder.hpp"
#include "live/tcp/live_link.hpp"
#include "store/record_store.hpp"
#include "ui/live_link/tnc_dialog.hpp"

class QLabel;

namespace vornel {

// The window's live link: beacons from the TNC reach the record store in
// batches at most kRedrawMillis apart, so a burst costs a few redraws, not
// one per frame. The link state shows in `stateLabel`, short; Status()
// holds the whole of it.
class TncLink : public QObject, private RecorderListener {
  Q_OBJECT

 public:
  static constexpr int kRedrawMillis = 100;

  TncLink(RecordStore& store, QLabel* stateLabel, QObject* parent = nullptr);
  TncLink(const TncLink&) = delete;
  TncLink& operator=(const TncLink&) = delete;
  TncLink(TncLink&&) = delete;
  TncLink& operator=(TncLink&&) = delete;
  ~TncLink() override;

  void Connect(const TncChoice& choice);
  void Disconnect();
  // Hands the beacons received so far to the store.
  void Flush();
  // The link's state when it was last shown; after Disconnect, its last.
  [[nodiscard]] const LinkStatus& Status() const { return status_; }
  [[nodiscard]] bool Active() const { return link_ != nullptr; }
  // The link while one is up; null otherwise.
  [[nodiscard]] const LiveLink* Link() const { return link_.get(); }

 signals:
  // The day file now written: the exports are named after it.
  void recordingFileChanged(const QString& path);
  // Beacons have been handed to the store.
  void beaconsDelivered();
  // A recording failure (path and reason) or its end, for the status line.
  void statusMessage(const QString& text);
  // Status() changed, or the retry countdown moved on.
  void statusChanged();

 private:
  void ShowState();
  // The link's condition changed: told once in the status line.
  void TellCondition();
  // RecorderListener.
  void RecordingTo(const std::filesystem::path& path, bool shared) override;
  void RecordingFailed(const RecordingError& error) override;
  void FramesLost(const RecordingError& reason, std::uint64_t lostSoFar) override;
  void RecordingResumed() override;
  void FreeSpaceChanged(const FreeSpace& space) override;

  RecordStore& store_;
  QLabel* stateLabel_;
  SourceInfo source_;
  std::optional<RecordBatch> pending_;  // of source_, joining the store's source once it has one
  std::unique_ptr<LiveLink> link_;
  QTimer redrawTimer_;
  LinkStatus status_;
  bool lostSinceUp_ = false;  // the next connection is the link back
};

}  // namespace vornel
