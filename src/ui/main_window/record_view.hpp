#pragma once

// The record view of the main window: the channel grid of the "Beacon"
// frame (an option button, a value field and a unit label a channel), the
// route and the two times of the record shown, the value fields coloured by
// the limits and the selected channel's field marked.

#include <QObject>
#include <QString>
#include <array>
#include <string>

#include "config/limits_file.hpp"
#include "export/exports.hpp"
#include "kiss/beacon_layout.hpp"
#include "store/record_store.hpp"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace vornel {

// Whether the window shows a unit label beside a channel's value field:
// the mode code of channel 0 has none.
constexpr bool HasUnitLabel(int channel) { return channel != 0; }

class RecordView final : public QObject {
  Q_OBJECT

 public:
  // Builds the controls on `client`, the window's first; `store` and
  // `limits` outlive the view.
  RecordView(const RecordStore& store, const LimitsTable& limits, QWidget* client);

  // The controls under their form names. Label2[0] is null: channel 0 has
  // no unit label. The controls of channel 6 exist, hidden.
  QGroupBox* Frame2 = nullptr;
  std::array<QRadioButton*, kChannelCount> Option1{};
  std::array<QLineEdit*, kChannelCount> Text1{};
  std::array<QLabel*, kChannelCount> Label2{};
  QLabel* Label1 = nullptr;  // route
  QLabel* Label3 = nullptr;  // on-board clock time
  QLabel* Label4 = nullptr;  // "OBC Time"
  QLabel* Label5 = nullptr;  // "RX Time"
  QLabel* Label6 = nullptr;  // reception time

  // The channels' names and units from the channel table.
  void InitChannels();
  // Marks `channel`'s field and switches every other option button off.
  void Select(int channel);
  [[nodiscard]] int SelectedChannel() const { return selected_; }
  // A channel was selected: the chart shows it.
  [[nodiscard]] bool ChannelChosen() const { return chosen_; }
  // Shows the record at `position`, or an empty view where there is none;
  // the record shown (0: none).
  int ShowRecord(int position);
  void Clear();
  // The value fields' texts for the record at `position`; none where there
  // is no record.
  [[nodiscard]] ChannelTexts ValueTexts(int position) const;
  // The locale's, as every value text of the window has it.
  [[nodiscard]] const std::string& DecimalSeparator() const { return decimalSeparator_; }

  // The caption of a channel's chart: its name, and its unit where it has
  // a unit label.
  static QString ChannelCaption(int channel);

 signals:
  void optionClicked(int channel);

 private:
  void BuildGrid(QWidget* client);
  void BuildRecordLabels(QWidget* client);
  void ColourValueFields(const BeaconRecord& record);
  [[nodiscard]] bool HasRecord(int position) const;
  [[nodiscard]] std::string ObcDateText(const CivilDateTime& value) const;

  const RecordStore& store_;
  const LimitsTable& limits_;
  std::string decimalSeparator_;
  QString timeFormat_;
  int selected_ = 0;
  bool chosen_ = false;
};

}  // namespace vornel
