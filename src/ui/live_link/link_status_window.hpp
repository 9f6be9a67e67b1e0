#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "live/tcp/live_link.hpp"

class QTableWidget;

namespace vornel {

// The link label beside the menus: a state word and the beacon count, short
// enough for the fixed window ("TNC: connected, 40 beacons").
QString LinkLabelText(const LinkStatus& status);

// One line of the link status window: what it tells, and its value.
struct LinkStatusLine {
  QString name;
  QString value;
  friend bool operator==(const LinkStatusLine&, const LinkStatusLine&) = default;
};

// Everything known of the link, a line a figure: the endpoint and state,
// the reason it was lost, the frames and beacons, the recording.
std::vector<LinkStatusLine> LinkStatusLines(const LinkStatus& status);

// "Link status": the whole of LinkStatusLines as a table of two columns,
// refreshed by the caller while it is open.
class LinkStatusWindow : public QWidget {
  Q_OBJECT

 public:
  explicit LinkStatusWindow(QWidget* parent = nullptr);
  void ShowStatus(const LinkStatus& status);
  // The lines shown, "name: value" each.
  [[nodiscard]] QString Text() const;

 private:
  QTableWidget* table_ = nullptr;
  std::vector<LinkStatusLine> shown_;
};

}  // namespace vornel
