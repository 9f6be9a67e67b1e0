#pragma once

// The TNC dialog's "Share with a telemetry server (SIDS)" group and the
// settings it keeps.

#include <QGroupBox>
#include <QString>
#include <optional>

#include "forward/http/sids_forwarder.hpp"

class QLabel;
class QLineEdit;
class QSettings;

namespace vornel {

// Off until switched on; the texts as typed.
struct SidsChoice {
  bool share = false;
  QString noradId;
  QString callsign;
  QString latitude;   // degrees, north positive
  QString longitude;  // degrees, east positive
  QString url;        // empty: SatNOGS DB

  static SidsChoice Load(const QSettings& settings);
  void Save(QSettings& settings) const;
  // The forwarding when sharing is on and every setting is right; else
  // none, and `problem` says what is wrong (empty when sharing is off).
  [[nodiscard]] std::optional<SidsForwarding> Forwarding(QString& problem) const;
};

class SidsGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit SidsGroup(const SidsChoice& initial, QWidget* parent = nullptr);
  [[nodiscard]] SidsChoice Choice() const;
  // What is wrong with the settings; empty when sharing is off or they are right.
  [[nodiscard]] QString Problem() const;

  QLineEdit* NoradId = nullptr;
  QLineEdit* Callsign = nullptr;
  QLineEdit* Latitude = nullptr;
  QLineEdit* Longitude = nullptr;
  QLineEdit* Url = nullptr;
  QLabel* ProblemLabel = nullptr;

 signals:
  void changed();
};

}  // namespace vornel
