/*
 * Paints a read-only line edit's text with its paths shortened, but only when the text is wider
 * than the room QLineEdit would give it; otherwise the base class paints as usual. The room and
 * the line's placement copy QLineEdit's own layout, so a shortened text sits where the whole one
 * would.
 */
#include "ui/main_window/status_line.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

#include "ui/common/path_text.hpp"

namespace vornel {

StatusLine::StatusLine(QWidget* parent) : QLineEdit(parent) { setReadOnly(true); }

void StatusLine::paintEvent(QPaintEvent* event) {
  // The margin QLineEdit keeps inside its contents on each side, and the cursor.
  constexpr int kInnerMargin = 2;
  constexpr int kCursor = 1;
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  const QRect contents =
      style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
  const QFontMetrics metrics = fontMetrics();
  // E.g. contents 300 px wide leave 300 - 2 * 2 - 1 = 295 px for the text.
  const int room = contents.width() - 2 * kInnerMargin - kCursor;
  if (metrics.horizontalAdvance(text()) <= room) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter painter(this);
  // The style draws the frame as the base class would; the clip keeps a shortened text inside the
  // contents.
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
  painter.setClipRect(contents);
  // Placed as QLineEdit places its line.
  const int lineHeight = std::max(metrics.boundingRect(text()).height(), metrics.height());
  const QRect line(contents.x() + kInnerMargin, contents.y() + (contents.height() - lineHeight + 1) / 2, room,
                   lineHeight);
  painter.setPen(palette().color(QPalette::Text));
  // Widths are measured with the same metrics as the room, so the shortened text fits the test
  // above.
  const QString shown = FitByShorteningPaths(
      text(), [&metrics](const QString& each) { return metrics.horizontalAdvance(each); }, room);
  painter.drawText(line, Qt::AlignLeft | Qt::AlignTop, shown);
}

}  // namespace vornel
