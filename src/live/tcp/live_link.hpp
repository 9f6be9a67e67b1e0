#pragma once

// The live link over KISS TCP (Qt Network, no widgets).
//
//   a TNC's TCP port -> KissTcpClient (connects, keeps alive, reconnects
//   with ReconnectPolicy) -> KissLinkSession (live/session: port filter,
//   stamps, KissDecoder) -> DayFileRecorder (every data frame) and the
//   caller's RecordSink (the window's batches, vornel-live's printer).
//
// Its one main type is LiveLink, which owns the three.

#include <QObject>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <optional>

#include "live/session/day_file_recorder.hpp"
#include "live/session/kiss_link.hpp"
#include "live/tcp/kiss_tcp_client.hpp"

namespace vornel {

// Where and how to listen.
struct LiveLinkOptions {
  static constexpr quint16 kDireWolfPort = 8001;
  static constexpr quint16 kGrSatellitesPort = 8100;  // gr-satellites' KISS server, soundmodems

  QString host = QStringLiteral("127.0.0.1");
  quint16 port = kDireWolfPort;
  std::optional<std::uint8_t> kissPort;  // 0-15; none: any
  std::filesystem::path recordingFolder;
  std::uint64_t minimumFreeBytes = DayFileRecorder::kDefaultMinimumFreeBytes;
};

// A `VORNEL` folder in the user's documents folder, made when missing.
std::filesystem::path DefaultRecordingFolder();

// One live reception as the window and vornel-live run it: the TCP client,
// the session that records every data frame and hands the beacons to
// `records`, and the day-file recorder with a timer that retries waiting
// frames while the link is quiet.
class LiveLink : public QObject {
  Q_OBJECT

 public:
  // `records` and `recorderListener` (may be null) outlive the link.
  LiveLink(const LiveLinkOptions& options, RecordSink* records, RecorderListener* recorderListener,
           QObject* parent = nullptr);
  LiveLink(const LiveLink&) = delete;
  LiveLink& operator=(const LiveLink&) = delete;
  LiveLink(LiveLink&&) = delete;
  LiveLink& operator=(LiveLink&&) = delete;
  ~LiveLink() override;

  void Start();
  // Disconnects and closes the day file.
  void Stop();

  [[nodiscard]] KissTcpClient& Client() { return client_; }
  [[nodiscard]] const KissTcpClient& Client() const { return client_; }
  [[nodiscard]] const KissLinkSession& Session() const { return session_; }
  [[nodiscard]] const DayFileRecorder& Recorder() const { return recorder_; }

  // How often waiting frames are retried while nothing arrives.
  static constexpr int kRetryMillis = 1000;
  // How often the recording folder's free space is looked at besides each new day file.
  static constexpr int kFreeSpaceMillis = 10 * 60 * 1000;

 signals:
  // The TNC's time stamps differ from this machine's clock by more than
  // KissLinkSession::kClockToleranceMillis (told once a link).
  void clockOffsetFound(qint64 tncMinusLocalMillis);

 private:
  LiveLinkOptions options_;
  DayFileRecorder recorder_;
  KissLinkSession session_;
  KissTcpClient client_;
  QTimer retryTimer_;
  QTimer freeSpaceTimer_;
};

}  // namespace vornel
