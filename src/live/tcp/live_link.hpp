#pragma once

// The live link over KISS TCP or a serial line (Qt Network and Serial Port,
// no widgets).
//
//   a TNC's TCP port -> KissTcpClient (connects, keeps alive, reconnects
//   with ReconnectBackoff), or a TNC's serial line -> KissSerialLink (opens
//   it exclusively, reopens it the same way); both a KissTransport
//   -> KissLinkSession (live/session: port filter,
//   stamps, KissDecoder) -> DayFileRecorder (every data frame), SidsForwarder
//   (every beacon frame, when forwarding is on) and the caller's RecordSink
//   (the window's batches, vornel-live's printer).
//
// Its one main type is LiveLink, which owns them.

#include <QObject>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>

#include "forward/http/sids_forwarder.hpp"
#include "live/session/day_file_recorder.hpp"
#include "live/session/kiss_link.hpp"
#include "live/session/serial_settings.hpp"
#include "live/tcp/kiss_tcp_client.hpp"
#include "live/transport/kiss_transport.hpp"

namespace vornel {

// Where and how to listen.
struct LiveLinkOptions {
  static constexpr quint16 kDireWolfPort = 8001;
  static constexpr quint16 kGrSatellitesPort = 8100;  // gr-satellites' KISS server, soundmodems

  QString host = QStringLiteral("127.0.0.1");
  quint16 port = kDireWolfPort;
  // A TNC on a serial line instead of host and port.
  std::optional<SerialLinkSettings> serial;
  std::optional<std::uint8_t> kissPort;  // 0-15; none: any
  std::filesystem::path recordingFolder;
  std::uint64_t minimumFreeBytes = DayFileRecorder::kDefaultMinimumFreeBytes;
  // Beacon frames also go to a telemetry server; none: nothing leaves the machine.
  std::optional<SidsForwarding> forwarding;
};

// A link's state at one moment, as its views show it: each view builds its
// own text from these fields, so a new figure is one field more here.
struct LinkStatus {
  KissTransport::State connection = KissTransport::State::Disconnected;
  QString endpoint;      // "host:port", "/dev/ttyUSB0 at 9600"
  QString labelName;     // the link's name in a short label; empty: none
  QString reason;        // why the last attempt or connection ended; empty: none known
  int retrySeconds = 0;  // until the next attempt, while Retrying
  bool reached = false;  // connected at least once since the link was started
  LinkCounts counts;     // of the session
  struct Recording {
    std::filesystem::path folder;
    std::filesystem::path file;           // written last; empty before the first frame
    std::optional<RecordingError> error;  // set while writing fails
    std::size_t waiting = 0;
    std::uint64_t lost = 0;                    // never written: the queue was full, or it was stopped
    std::optional<RecordingError> lossReason;  // why frames were last lost
    std::uint64_t written = 0;
  } recording;
  struct Sharing {
    bool on = false;  // frames go to a telemetry server
    std::uint64_t forwarded = 0;
    std::uint64_t waiting = 0;
    std::uint64_t rejected = 0;
    bool failing = false;  // the last attempt failed; it is tried again
    bool paused = false;   // the server's address or access is wrong: every frame waits
    QString lastError;
  } sharing;

  // Writing fails now: frames wait for it (the lost ones are history).
  [[nodiscard]] bool RecordingFails() const { return recording.error.has_value() || recording.waiting > 0; }
};

// A `VORNEL` folder in the user's documents folder, made when missing.
std::filesystem::path DefaultRecordingFolder();

// One live reception as the window and vornel-live run it: the transport,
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
  // Disconnects, writes what waits if it can and closes the day file;
  // frames that still wait are lost (Recorder().LostFrames()).
  void Stop();

  // The TCP client or the serial link, whichever the options chose.
  [[nodiscard]] KissTransport& Client() { return *client_; }
  [[nodiscard]] const KissTransport& Client() const { return *client_; }
  // The link runs over a serial line, not TCP.
  [[nodiscard]] bool OverSerial() const { return options_.serial.has_value(); }
  [[nodiscard]] const KissLinkSession& Session() const { return session_; }
  [[nodiscard]] const DayFileRecorder& Recorder() const { return recorder_; }
  // Null unless forwarding is on.
  [[nodiscard]] SidsForwarder* Forwarder() { return forwarder_.get(); }
  [[nodiscard]] const SidsForwarder* Forwarder() const { return forwarder_.get(); }
  [[nodiscard]] LinkStatus Status() const;

  // How often waiting frames are retried while nothing arrives.
  static constexpr int kRetryMillis = 1000;
  // How often the recording folder's free space is looked at besides each new day file.
  static constexpr int kFreeSpaceMillis = 10 * 60 * 1000;

 signals:
  // The TNC's time stamps differ from this machine's clock by more than
  // KissLinkSession::kClockToleranceMillis (told once a link).
  void clockOffsetFound(qint64 tncMinusLocalMillis);

 private:
  // Every data frame to the day file; beacon frames to the forwarder too.
  // The day file's sync is due a second after the last at the latest.
  class FrameFanOut final : public LinkFrameRecorder {
   public:
    FrameFanOut(DayFileRecorder& recorder, SidsForwarder* forwarder, QTimer& syncTimer)
        : recorder_(recorder), forwarder_(forwarder), syncTimer_(syncTimer) {}
    void RecordFrame(std::span<const std::uint8_t> frame, std::int64_t stampMillis,
                     std::int64_t arrivalMillis) override;

   private:
    DayFileRecorder& recorder_;
    SidsForwarder* forwarder_;
    QTimer& syncTimer_;
  };

  LiveLinkOptions options_;
  DayFileRecorder recorder_;
  std::unique_ptr<SidsForwarder> forwarder_;
  FrameFanOut fanOut_;
  KissLinkSession session_;
  std::unique_ptr<KissTransport> client_;
  KissTcpClient* tcp_ = nullptr;  // client_, when it is one
  QTimer retryTimer_;
  QTimer syncTimer_;  // single shot, when frames written wait for their sync
  QTimer freeSpaceTimer_;
};

}  // namespace vornel
