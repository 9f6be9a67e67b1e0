/*
 * Turns a LinkStatus snapshot into text for two places: a one-line label beside the menus and the
 * name/value lines of the Link status window. The label starts from the connection's state, with
 * the link's label name spliced in, then adds the lost-frame count and the sharing state; a
 * failing recording replaces the connection part. LinkStatusWindow shows the lines in a two-column
 * table. It compares each new set with the lines last shown and changes only the cells whose text
 * differs; Text gives back those last shown lines.
 */
#include "ui/live_link/link_status_window.hpp"

#include <QHeaderView>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>

#include "ui/common/classic_look.hpp"

namespace vornel {
namespace {

// Only exactly one takes the singular: 0 gives "0 beacons".
QString Beacons(std::uint64_t count) {
  return count == 1 ? QStringLiteral("1 beacon") : QStringLiteral("%1 beacons").arg(count);
}

// Converting through the path's UTF-16 form keeps non-ASCII characters in folder and file names.
QString PathText(const std::filesystem::path& path) { return QString::fromStdU16String(path.u16string()); }

// The connection's part of the label.
QString ConnectionLabelText(const LinkStatus& status) {
  switch (status.connection) {
    case KissTcpClient::State::Connecting:
      return QStringLiteral("TNC: connecting");
    case KissTcpClient::State::Connected:
      return QStringLiteral("TNC: connected, ") + Beacons(status.counts.beacons);
    case KissTcpClient::State::Retrying:
      // A TNC never reached is most often a wrong address or a TNC not
      // started: the reason says which, the countdown is in Link status.
      if (!status.reached) {
        return QStringLiteral("TNC: never reached: ") +
               (status.reason.isEmpty() ? QStringLiteral("closed at once") : status.reason);
      }
      // Once the TNC has been reached, a retry shows only the countdown. The reason goes to the
      // status window's "Lost because" line.
      return QStringLiteral("TNC: lost, retrying in %1 s").arg(status.retrySeconds);
    // Disconnected leaves the switch and reaches the return below, which also covers any state
    // value the switch does not list.
    case KissTcpClient::State::Disconnected:
      break;
  }
  return QStringLiteral("TNC: disconnected, ") + Beacons(status.counts.beacons);
}

// "TNC: connected, ..." naming the link when it has a name for the label:
// "TNC /dev/ttyUSB0 at 9600: connected, ...".
QString Named(const LinkStatus& status, const QString& text) {
  const QString plain = QStringLiteral("TNC: ");
  // Texts that do not start with "TNC: " pass unchanged. With labelName "/dev/ttyUSB0 at 9600",
  // "TNC: connected, 3 beacons" loses its first five characters and becomes "TNC /dev/ttyUSB0 at
  // 9600: connected, 3 beacons".
  if (status.labelName.isEmpty() || !text.startsWith(plain)) {
    return text;
  }
  return QStringLiteral("TNC ") + status.labelName + QStringLiteral(": ") + text.mid(plain.size());
}

// The sharing's part of the label: its trouble, and the frames that wait.
QString SharingLabelText(const LinkStatus::Sharing& sharing) {
  if (!sharing.on) {
    return {};
  }
  // Paused outranks failing when both are set. Failing with 4 waiting gives ", sharing fails: 4
  // waiting"; with nothing waiting the count is dropped.
  const QString state = sharing.paused    ? QStringLiteral(", sharing paused")
                        : sharing.failing ? QStringLiteral(", sharing fails")
                                          : QStringLiteral(", sharing");
  return sharing.waiting == 0 ? state : state + QStringLiteral(": %1 waiting").arg(sharing.waiting);
}

}  // namespace

QString LinkLabelText(const LinkStatus& status) {
  const LinkStatus::Recording& recording = status.recording;
  // Frames never written stay in sight, however the link goes on.
  const QString lost = recording.lost > 0 ? QStringLiteral(", %1 lost").arg(recording.lost) : QString();
  // A failing recording loses frames: it outranks the connection's state.
  if (status.RecordingFails()) {
    // The sharing part is left out here, but the lost count still follows, as in "TNC: recording
    // fails, 12 waiting, 3 lost".
    return Named(status, QStringLiteral("TNC: recording fails, %1 waiting").arg(recording.waiting) + lost);
  }
  // Named sees only the connection text, so the lost and sharing parts are appended after the link
  // name has been spliced in.
  return Named(status, ConnectionLabelText(status)) + lost + SharingLabelText(status.sharing);
}

std::vector<LinkStatusLine> LinkStatusLines(const LinkStatus& status) {
  std::vector<LinkStatusLine> lines;
  QString state;
  switch (status.connection) {
    case KissTcpClient::State::Connecting:
      state = QStringLiteral("connecting to %1").arg(status.endpoint);
      break;
    case KissTcpClient::State::Connected:
      state = QStringLiteral("connected to %1").arg(status.endpoint);
      break;
    case KissTcpClient::State::Retrying:
      // `reached` picks the wording, lost or never reached; the endpoint fills %1 and the
      // countdown fills %2.
      state = (status.reached ? QStringLiteral("%1 lost, retrying in %2 s")
                              : QStringLiteral("%1 never reached, retrying in %2 s"))
                  .arg(status.endpoint)
                  .arg(status.retrySeconds);
      break;
    case KissTcpClient::State::Disconnected:
      state = QStringLiteral("disconnected from %1").arg(status.endpoint);
      break;
  }
  lines.push_back({QStringLiteral("Link"), state});
  // Only a retrying link gets the reason line, and an empty reason is shown as the TNC having
  // closed the link.
  if (status.connection == KissTcpClient::State::Retrying) {
    lines.push_back({status.reached ? QStringLiteral("Lost because") : QStringLiteral("Not reached because"),
                     status.reason.isEmpty() ? QStringLiteral("the TNC closed the link") : status.reason});
  }

  const LinkCounts& counts = status.counts;
  QString frames = QString::number(counts.frames);
  // The cut-off and too-long counts appear together once their sum is above zero: 2 cut off and
  // none too long gives ", 2 cut off, 0 too long (dropped)".
  if (counts.cutOff + counts.oversized > 0) {
    frames += QStringLiteral(", %1 cut off, %2 too long (dropped)").arg(counts.cutOff).arg(counts.oversized);
  }
  if (counts.ignored > 0) {
    frames += QStringLiteral(", %1 of other KISS ports or commands ignored").arg(counts.ignored);
  }
  lines.push_back({QStringLiteral("Frames"), frames});
  lines.push_back({QStringLiteral("Beacons"), QString::number(counts.beacons)});

  const LinkStatus::Recording& recording = status.recording;
  // Before the first frame is recorded there is no file name, so the folder is shown instead.
  lines.push_back({QStringLiteral("Recording to"),
                   recording.file.empty()
                       ? PathText(recording.folder) + QStringLiteral(" (no frame recorded yet)")
                       : PathText(recording.file)});
  QString written = QStringLiteral("%1 frames written").arg(recording.written);
  // Waiting and lost appear together as soon as either is above zero.
  if (recording.waiting > 0 || recording.lost > 0) {
    written += QStringLiteral(", %1 waiting, %2 lost").arg(recording.waiting).arg(recording.lost);
  }
  lines.push_back({QStringLiteral("Recorded"), written});
  // Each of these two lines appears only while its own optional holds a value, independently of
  // the other.
  if (recording.error) {
    lines.push_back(
        {QStringLiteral("Recording fails"), QString::fromStdString(RecordingErrorText(*recording.error))});
  }
  if (recording.lossReason) {
    lines.push_back({QStringLiteral("Frames lost for"),
                     QString::fromStdString(RecordingErrorText(*recording.lossReason))});
  }
  const LinkStatus::Sharing& sharing = status.sharing;
  if (sharing.on) {
    lines.push_back({QStringLiteral("Shared"), QStringLiteral("forwarded %1, waiting %2, rejected %3")
                                                   .arg(sharing.forwarded)
                                                   .arg(sharing.waiting)
                                                   .arg(sharing.rejected)});
    // The paused flag picks the heading for the last sharing error, matching the label's choice
    // between "sharing paused" and "sharing fails".
    if (!sharing.lastError.isEmpty()) {
      lines.push_back({sharing.paused ? QStringLiteral("Sharing paused") : QStringLiteral("Sharing fails"),
                       sharing.lastError});
    }
  }
  return lines;
}

// Qt::Window makes this a top-level window even with a parent. WA_DeleteOnClose deletes it on
// close, so a pointer to it held elsewhere is no longer valid once it is closed.
LinkStatusWindow::LinkStatusWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Link status"));
  setWindowIcon(QIcon(IconResource()));
  setAttribute(Qt::WA_DeleteOnClose);
  table_ = new QTableWidget(0, 2, this);
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();
  // The hidden header still sets the widths: the value column stretches with the window, and
  // ShowStatus fits column 0 to its names.
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(true);
  table_->setShowGrid(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  constexpr int kWidth = 640;
  constexpr int kHeight = 260;
  resize(kWidth, kHeight);
}

void LinkStatusWindow::ShowStatus(const LinkStatus& status) {
  std::vector<LinkStatusLine> lines = LinkStatusLines(status);
  // Relies on LinkStatusLine's defaulted ==, so an unchanged set of lines skips all table work.
  if (lines == shown_) {
    return;
  }
  // Cells that keep their text are left alone: a selection in them stays.
  table_->setRowCount(static_cast<int>(lines.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const LinkStatusLine& line = lines[static_cast<std::size_t>(row)];
    const std::array<QString, 2> texts{line.name, line.value};
    for (int column = 0; column < 2; ++column) {
      // Rows added by setRowCount have no items yet and get new ones. Rows past the new count were
      // already removed by setRowCount.
      QTableWidgetItem* item = table_->item(row, column);
      if (item == nullptr) {
        table_->setItem(row, column, new QTableWidgetItem(texts[static_cast<std::size_t>(column)]));
      } else if (item->text() != texts[static_cast<std::size_t>(column)]) {
        item->setText(texts[static_cast<std::size_t>(column)]);
      }
    }
  }
  // Sizing runs after every text is set, so wrapped values get rows tall enough for them.
  table_->resizeColumnToContents(0);
  table_->resizeRowsToContents();
  // shown_ is replaced last, so Text and the next comparison match what the table now holds.
  shown_ = std::move(lines);
}

// Built from shown_ rather than the table cells, so it is empty before the first ShowStatus.
QString LinkStatusWindow::Text() const {
  QStringList text;
  for (const LinkStatusLine& line : shown_) {
    text << line.name + QStringLiteral(": ") + line.value;
  }
  return text.join(QLatin1Char('\n'));
}

}  // namespace vornel
