/*
 * Runs a live KISS TCP link to a TNC and moves what it receives into the record store in batches.
 * The link writes into a pending batch; a timer, running only while a link exists, flushes that
 * batch into the store and redraws the state label. Connect always ends any previous link first,
 * and Disconnect stops the link, flushes what is left and redraws before dropping it. As the
 * recorder's listener, the object keeps a recording note that the state label's tooltip shows and
 * reports recording changes as status messages.
 */
#include "ui/main_window/tnc_link.hpp"

#include <QLabel>

namespace vornel {

TncLink::TncLink(RecordStore& store, QLabel* stateLabel, QObject* parent)
    : QObject(parent), store_(store), stateLabel_(stateLabel) {
  redrawTimer_.setInterval(kRedrawMillis);
  connect(&redrawTimer_, &QTimer::timeout, this, [this] {
    Flush();
    ShowState();
  });
}

TncLink::~TncLink() {
  // The store may be on its way out too: nothing more is handed to it.
  link_.reset();
}

void TncLink::Connect(const TncChoice& choice) {
  // Ending the old link first flushes its batch into the store before pending_ is replaced below.
  Disconnect();
  LiveLinkOptions options;
  options.host = choice.host;
  options.port = choice.port;
  options.kissPort = choice.kissPort;
  options.recordingFolder = choice.recordingFolder.isEmpty()
                                ? DefaultRecordingFolder()
                                : std::filesystem::path(choice.recordingFolder.toStdU16String());
  // The source is named host:port, e.g. "localhost:8001".
  source_ = SourceInfo{SourceInfo::Kind::LiveLink,
                       (options.host + ':' + QString::number(options.port)).toStdString()};
  // A fresh batch for this session; the link gets a pointer to it, so pending_ must stay in place
  // as long as link_ exists.
  pending_.emplace(source_);
  recordingNote_.clear();
  QString sidsProblem;
  // A problem only disables sharing: the link is still made, with the problem shown on the status
  // line.
  options.forwarding = choice.sids.Forwarding(sidsProblem);
  if (!sidsProblem.isEmpty()) {
    emit statusMessage(QStringLiteral("Not sharing with a telemetry server: ") + sidsProblem);
  }
  RecorderListener* listener = this;
  link_ = std::make_unique<LiveLink>(options, &*pending_, listener);
  // State changes redraw the label at once, between timer ticks.
  connect(&link_->Client(), &KissTcpClient::stateChanged, this, &TncLink::ShowState);
  if (SidsForwarder* forwarder = link_->Forwarder()) {
    // Once per failure, not on every retry.
    connect(forwarder, &SidsForwarder::failed, this, [this](const QString& reason) {
      emit statusMessage(QStringLiteral("Sharing with the telemetry server failed: ") + reason);
    });
  }
  redrawTimer_.start();
  link_->Start();
}

void TncLink::Disconnect() {
  if (link_ == nullptr) {
    return;
  }
  // Stopped before the last flush, and reset only after ShowState, which shows nothing once link_
  // is null.
  link_->Stop();
  Flush();
  ShowState();
  link_.reset();
  redrawTimer_.stop();
}

void TncLink::Flush() {
  // An absent or empty batch appends nothing and sends no signal.
  if (pending_ && pending_->size() > 0) {
    // One source per link session, however many batches it takes.
    const SourceId joined = store_.Append(std::move(*pending_));
    // Append takes the batch by move, so a new one is made at once, carrying the id the store
    // returned.
    pending_.emplace(source_, joined);
    emit beaconsDelivered();
  }
}

void TncLink::ShowState() {
  if (link_ == nullptr || stateLabel_ == nullptr) {
    return;
  }
  QString text = link_->Client().StateText();
  const DayFileRecorder& recorder = link_->Recorder();
  // The recording part appears only when frames wait or were dropped, e.g. " - recording: 3
  // waiting, 0 dropped".
  if (recorder.WaitingFrames() > 0 || recorder.DroppedFrames() > 0) {
    text += QStringLiteral(" - recording: %1 waiting, %2 dropped")
                .arg(recorder.WaitingFrames())
                .arg(recorder.DroppedFrames());
  }
  if (const SidsForwarder* forwarder = link_->Forwarder()) {
    text += QStringLiteral(" - sharing: forwarded %1, waiting %2, rejected %3")
                .arg(forwarder->Forwarded())
                .arg(forwarder->Waiting())
                .arg(forwarder->Rejected());
    if (forwarder->Failing()) {
      text += QStringLiteral(" (failing)");
    }
  }
  // The whole text stays in the tooltip when the menu bar is too narrow.
  stateLabel_->setText(
      stateLabel_->fontMetrics().elidedText(text, Qt::ElideMiddle, stateLabel_->contentsRect().width()));
  // The tooltip adds the recording note on its own line, and the forwarder's last error on
  // another.
  QString tip = recordingNote_.isEmpty() ? text : text + QLatin1Char('\n') + recordingNote_;
  if (const SidsForwarder* forwarder = link_->Forwarder();
      forwarder != nullptr && !forwarder->LastError().isEmpty()) {
    tip += QStringLiteral("\nSharing: ") + forwarder->LastError();
  }
  stateLabel_->setToolTip(tip);
}

void TncLink::RecordingTo(const std::filesystem::path& path, bool shared) {
  const QString shown = QString::fromStdU16String(path.u16string());
  recordingNote_ =
      shared ? QStringLiteral("Recording to %1 (another recorder writes the day's first file)").arg(shown)
             : QStringLiteral("Recording to %1").arg(shown);
  emit recordingFileChanged(shown);
  // Only a shared recording file is announced on the status line; a plain one shows in the tooltip
  // and through recordingFileChanged.
  if (shared) {
    emit statusMessage(recordingNote_);
  }
}

void TncLink::RecordingFailed(const RecordingError& error) {
  recordingNote_ = QString::fromStdString(RecordingErrorText(error));
  emit statusMessage(recordingNote_);
}

void TncLink::RecordingResumed() {
  recordingNote_ = QStringLiteral("Recording resumed");
  emit statusMessage(recordingNote_);
}

}  // namespace vornel
