/*
 * Turns layouts given in twips into pixels, picks a named font or falls back to the desktop's
 * sans-serif face, and sets one control's font and colours so nothing comes from its parent.
 * CondenseToFit narrows and then shrinks a control's font until a given text fits. LineEditReserve
 * supplies the `reserved` pixels that call needs for a line edit. The rest is application-wide
 * setup and window placement.
 */
#include "ui/common/classic_look.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QLineEdit>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace vornel {
namespace {

// Rounds to the nearest pixel: 1000 twips is 66.67 and becomes 67.
int Pixels(int twips) { return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel)); }

}  // namespace

// Each value is rounded on its own, so left and width of 10 twips each give 1 and 1, while
// Pixels(20) gives 1.
QRect TwipsRect(int left, int top, int width, int height) {
  return {Pixels(left), Pixels(top), Pixels(width), Pixels(height)};
}

QFont ClassicFont(const QString& family, double points, bool bold) {
  QFont font;
  // The name is matched against the installed families, ignoring case; size and boldness are set
  // after either branch, so the fallback keeps them.
  if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
    font.setFamily(family);
  } else {
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
  }
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

void StyleControl(QWidget* control, const QFont& font, const QColor& text, const QColor& background) {
  control->setFont(font);
  QPalette palette = control->palette();
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(role, text);
  }
  palette.setColor(QPalette::Window, background);
  // Only a line edit takes the background as Base, so other controls keep their palette's Base.
  if (qobject_cast<QLineEdit*>(control) != nullptr) {
    palette.setColor(QPalette::Base, background);
  }
  control->setPalette(palette);
}

void CondenseToFit(QWidget* control, const QString& widest, int reserved) {
  constexpr int kNarrowest = 70;
  constexpr int kStep = 3;
  constexpr double kSmallestPoints = 5.0;
  constexpr double kPointStep = 0.25;
  const int available = control->width() - reserved;
  QFont font = control->font();
  // Each test measures with the font as changed so far.
  auto fits = [&] { return QFontMetrics(font).horizontalAdvance(widest) <= available; };
  int stretch = 100;
  // Stretch goes down in steps of 3 from 100 and stops at 70 after ten steps.
  while (!fits() && stretch > kNarrowest) {
    stretch -= kStep;
    font.setStretch(stretch);
  }
  // Texts far longer than the layout foresaw (record counts in the
  // millions) also get a smaller size, rather than losing characters.
  while (!fits() && font.pointSizeF() - kPointStep >= kSmallestPoints) {
    font.setPointSizeF(font.pointSizeF() - kPointStep);
  }
  control->setFont(font);
}

int LineEditReserve(const QLineEdit& field) {
  // The margin QLineEdit keeps inside its contents on each side, and the cursor.
  constexpr int kInnerMargin = 2;
  constexpr int kCursor = 1;
  QStyleOptionFrame option;
  option.initFrom(&field);
  option.rect = field.rect();
  // The option is filled the way a line edit is painted, so the style returns the same contents
  // rectangle.
  option.lineWidth =
      field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
  option.state |= QStyle::State_Sunken;
  const QRect contents = field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field);
  const QMargins margins = field.textMargins();
  // What the style gives around the contents, plus the text margins on both sides, 2 pixels of
  // inner margin per side and 1 for the cursor.
  return field.width() - contents.width() + margins.left() + margins.right() + 2 * kInnerMargin + kCursor;
}

void PrepareApplication() {
  QApplication::setApplicationName(QStringLiteral("vornel"));
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication::setWindowIcon(QIcon(IconResource()));
}

QString IconResource() { return QStringLiteral(":/vornel/vornel.png"); }

void CentreOnScreen(QWidget* window) {
  // A window without a screen stays where it is.
  if (const QScreen* shown = window->screen(); shown != nullptr) {
    QRect frame = window->frameGeometry();
    frame.moveCenter(shown->availableGeometry().center());
    window->move(frame.topLeft());
  }
}

}  // namespace vornel
