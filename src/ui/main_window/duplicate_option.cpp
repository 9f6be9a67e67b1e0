/*
 * Offers the drop-duplicates switch and the window-minutes menu, keeps the user's choice in
 * settings_, and writes it back on each change. Every change, and construction too, ends in
 * PutInForce, which hands the record store a window in milliseconds or none.
 */
#include "ui/main_window/duplicate_option.hpp"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "store/record_store.hpp"

namespace vornel {

DuplicateOption::DuplicateOption(RecordStore& store, QWidget* parent)
    : QObject(parent), store_(store), settings_(ReadDuplicateSettings(&problem_)) {
  drop_ = new QAction(QStringLiteral("&Drop duplicate beacons"), this);
  drop_->setCheckable(true);
  drop_->setChecked(settings_.drop);
  connect(drop_, &QAction::triggered, this, [this](bool checked) { SetDrop(checked); });
  windowMenu_ = new QMenu(QStringLiteral("Duplicate &window"), parent);
  BuildWindowMenu();
  PutInForce();
}

void DuplicateOption::BuildWindowMenu() {
  std::vector<int> choices = {1, 2, 5, 10, 30, 60};
  // A remembered value off the list, e.g. 15, is added in order so it can show checked: 1, 2, 5,
  // 10, 15, 30, 60.
  if (std::find(choices.begin(), choices.end(), settings_.windowMinutes) == choices.end()) {
    choices.push_back(settings_.windowMinutes);
    std::sort(choices.begin(), choices.end());
  }
  auto* group = new QActionGroup(windowMenu_);
  QString keys;
  for (const int minutes : choices) {
    // The access key: the first digit not taken yet (1, 2, 5, 0, 3, 6).
    const QString number = QString::number(minutes);
    qsizetype key = 0;
    // Skips digits already taken but stops at the last one: 10 gets "0" after 1, while 11 would
    // share "1".
    while (key + 1 < number.size() && keys.contains(number[key])) {
      ++key;
    }
    keys += number[key];
    QString text = number + (minutes == 1 ? QStringLiteral(" minute") : QStringLiteral(" minutes"));
    text.insert(key, QLatin1Char('&'));
    QAction* choice = windowMenu_->addAction(text);
    choice->setCheckable(true);
    choice->setChecked(minutes == settings_.windowMinutes);
    choice->setData(minutes);
    group->addAction(choice);
    connect(choice, &QAction::triggered, this, [this, minutes] { SetWindowMinutes(minutes); });
  }
}

void DuplicateOption::SetDrop(bool drop) {
  settings_.drop = drop;
  drop_->setChecked(drop);
  WriteDuplicateSettings(settings_);
  PutInForce();
}

void DuplicateOption::SetWindowMinutes(int minutes) {
  settings_.windowMinutes = minutes;
  for (QAction* choice : windowMenu_->actions()) {
    // Checks by the stored minutes, so a call from outside the menu moves the mark too.
    choice->setChecked(choice->data().toInt() == minutes);
  }
  WriteDuplicateSettings(settings_);
  PutInForce();
}

// From the store's next append on.
void DuplicateOption::PutInForce() {
  constexpr std::int64_t kMillisPerMinute = 60 * 1000;
  // Dropping off clears the window; on, 5 minutes gives 300000. The product is computed as 64-bit,
  // since kMillisPerMinute is.
  store_.SetDuplicateWindow(settings_.drop
                                ? std::optional<std::int64_t>(settings_.windowMinutes * kMillisPerMinute)
                                : std::nullopt);
}

}  // namespace vornel
