#pragma once

#include <QFont>
#include <QLineEdit>
#include <QScrollBar>

class QKeyEvent;
class QObject;
class QPaintEvent;

namespace vornel {

// The record navigator: a scroll bar from 1 whose maximum follows the
// record count. With no records its maximum is 0, below its minimum; the
// bar itself cannot hold that range, so the count is kept beside it. Its
// thumb is drawn darker than the groove, raised and gripped: the style's
// own light thumb on a grey groove reads as the reverse in a bar this short.
class RecordNavigator : public QScrollBar {
  Q_OBJECT

 public:
  explicit RecordNavigator(QWidget* parent = nullptr);
  // Sets the maximum without firing a change; the position moves down to a
  // maximum of at least 1 that lies below it.
  void SetMax(int maximum);
  [[nodiscard]] int Max() const { return max_; }

  // Moves for a navigation key that reached `receiver`, any control of the
  // window; false when the key is not one or is left to the receiver.
  bool NavigationKey(QObject* receiver, const QKeyEvent& key);

  // Where the thumb is drawn.
  [[nodiscard]] QRect ThumbRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int max_ = 1;
};

// The record position beside the navigator, "#position / count"; its font
// shrinks to show a long text whole.
class PositionField : public QLineEdit {
  Q_OBJECT

 public:
  explicit PositionField(QWidget* parent = nullptr);
  // Once the field has its place and font: the text of ten million records
  // is to fit at 7 points or more, so the field grows to the left and
  // `neighbour` gives way.
  void Widen(QLineEdit& neighbour);
  void ShowPosition(int position, int count);

 private:
  QFont font_;  // before it is fitted to a text
};

}  // namespace vornel
