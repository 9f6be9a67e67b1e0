#pragma once

// The windows' common room (Qt Widgets): what the main window and the chart
// window both use, and nothing of either. Here the classic look (fonts,
// colours, the icon); beside it the dialogs, the window settings
// (QSettings), paths as the user sees them, capture, limit colours and the
// status line. In: the config room's files (limits); out: widgets only.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QLineEdit;
class QWidget;

namespace vornel {

// The window layouts are given in twips: 15 to a pixel at 96 dots per inch.
inline constexpr int kTwipsPerPixel = 15;

QRect TwipsRect(int left, int top, int width, int height);

// The named face at `points`; where it is not installed, the desktop's
// default sans-serif face at the same size.
QFont ClassicFont(const QString& family, double points, bool bold = false);

// Sets the font and the text and background colours of one control, so
// nothing leaks in from its parent (a bold grey frame caption, say).
void StyleControl(QWidget* control, const QFont& font, const QColor& text, const QColor& background);

// Application name and the Fusion style, the same on every desktop (and
// so in the tests' pictures).
void PrepareApplication();

// Narrows the control's font (and, where narrowing is not enough, makes it
// smaller) just enough for `widest` to fit its width less `reserved` pixels:
// the layout was made for a narrower face than most desktops have.
void CondenseToFit(QWidget* control, const QString& widest, int reserved = 0);

// Pixels of a line edit's width that its text cannot use: frame, margins
// and the cursor.
int LineEditReserve(const QLineEdit& field);

// The window icon, also the Info window's picture.
QString IconResource();

// Moves a window, frame included, to the middle of its screen.
void CentreOnScreen(QWidget* window);

}  // namespace vornel
