#include "ui/main_window/record_navigator.hpp"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

#include "ui/common/classic_look.hpp"

namespace vornel {
namespace {

// Room a frameless line edit keeps beside its text.
constexpr int kLineEditPadding = 6;

const QColor kThumbFace(176, 176, 176);
const QColor kThumbLight(232, 232, 232);
const QColor kThumbShadow(64, 64, 64);

}  // namespace

RecordNavigator::RecordNavigator(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  // A click gives it the keys.
  setFocusPolicy(Qt::StrongFocus);
  setRange(1, 1);
  setValue(1);
  setSingleStep(1);
  setPageStep(1);
}

void RecordNavigator::SetMax(int maximum) {
  max_ = maximum;
  const QSignalBlocker blocker(this);
  setRange(1, std::max(maximum, 1));
}

// Left/Right one record, Page Up/Down ten, Home/End the first and the
// last; a text field being edited keeps its keys.
bool RecordNavigator::NavigationKey(QObject* receiver, const QKeyEvent& key) {
  if (const auto* field = qobject_cast<QLineEdit*>(receiver); field != nullptr && !field->isReadOnly()) {
    return false;
  }
  if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || max_ < 1) {
    return false;
  }
  constexpr int kPage = 10;
  const int position = value();
  int target = 0;
  switch (key.key()) {
    case Qt::Key_Left:
      target = position - 1;
      break;
    case Qt::Key_Right:
      target = position + 1;
      break;
    case Qt::Key_PageUp:
      target = position - kPage;
      break;
    case Qt::Key_PageDown:
      target = position + kPage;
      break;
    case Qt::Key_Home:
      target = 1;
      break;
    case Qt::Key_End:
      target = max_;
      break;
    default:
      return false;
  }
  setValue(std::clamp(target, 1, max_));
  return true;
}

QRect RecordNavigator::ThumbRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void RecordNavigator::paintEvent(QPaintEvent* event) {
  QScrollBar::paintEvent(event);
  const QRect thumb = ThumbRect();
  // A bar of one place has no thumb to find.
  if (maximum() <= minimum() || thumb.width() < 4 || thumb.height() < 4) {
    return;
  }
  QPainter painter(this);
  painter.fillRect(thumb, kThumbFace);
  // Raised: light above and left, dark below and right.
  painter.setPen(kThumbLight);
  painter.drawLine(thumb.topLeft(), thumb.topRight());
  painter.drawLine(thumb.topLeft(), thumb.bottomLeft());
  painter.setPen(kThumbShadow);
  painter.drawLine(thumb.bottomLeft(), thumb.bottomRight());
  painter.drawLine(thumb.topRight(), thumb.bottomRight());
  // A grip of three ridges in the middle.
  const QPoint centre = thumb.center();
  const int half = thumb.height() / 4;
  for (const int dx : {-3, 0, 3}) {
    painter.setPen(kThumbShadow);
    painter.drawLine(centre.x() + dx, centre.y() - half, centre.x() + dx, centre.y() + half);
    painter.setPen(kThumbLight);
    painter.drawLine(centre.x() + dx + 1, centre.y() - half, centre.x() + dx + 1, centre.y() + half);
  }
}

PositionField::PositionField(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  setFrame(false);
  setAlignment(Qt::AlignRight);
}

void PositionField::Widen(QLineEdit& neighbour) {
  font_ = font();
  constexpr double kSmallestPoints = 7.0;
  QFont smallest = font_;
  smallest.setPointSizeF(kSmallestPoints);
  const int needed =
      QFontMetrics(smallest).horizontalAdvance(QStringLiteral("#10000000 / 10000000")) + kLineEditPadding;
  const int extra = needed - width();
  if (extra > 0) {
    setGeometry(geometry().adjusted(-extra, 0, 0, 0));
    neighbour.setGeometry(neighbour.geometry().adjusted(0, 0, -extra, 0));
  }
}

void PositionField::ShowPosition(int position, int count) {
  const QString text = QStringLiteral("#%1 / %2").arg(position).arg(count);
  // Large stores give long texts: the font shrinks to show all of it.
  setFont(font_);
  CondenseToFit(this, text, kLineEditPadding);
  setText(text);
}

}  // namespace vornel
