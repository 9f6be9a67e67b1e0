/*
 * Builds the Info window by hand as a fixed-size, white, modeless dialog. Its labels are placed
 * through TwipsRect and styled by StyleControl, a group box holds the version line, and the
 * application icon is scaled into a picture. The constructor places the controls, then Form_Load
 * fills the version and disclaimer texts, and showEvent centres the window on its first show only.
 * WA_DeleteOnClose deletes the object on close, so whoever holds it must use a guarded pointer, as
 * Form1 does with QPointer.
 */
#include "ui/main_window/info.hpp"

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include "ui/common/classic_look.hpp"

namespace vornel {
namespace {

// Every label made by MakeLabel gets kWhite as its background, matching the window's palette.
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kGrey(128, 128, 128);

// The label is a child of `parent`, which owns and deletes it; the credit lines' labels are not
// kept.
QLabel* MakeLabel(QWidget* parent, const QRect& place, const QString& text, const QFont& font,
                  const QColor& colour) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(place);
  StyleControl(label, font, colour, kWhite);
  return label;
}

}  // namespace

Info::Info(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle(QStringLiteral("Info"));
  setWindowIcon(QIcon(IconResource()));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  // The window's size comes from TwipsRect too, so it matches the controls placed with it.
  setFixedSize(TwipsRect(0, 0, 8775, 4350).size());
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kWhite);
  setPalette(palette);
  // Without auto-fill, the palette's white Window colour would not be painted behind the controls.
  setAutoFillBackground(true);

  const QFont regular = ClassicFont(QStringLiteral("MS Sans Serif"), 8.25);
  Label1 = MakeLabel(this, TwipsRect(120, 120, 3975, 375), QStringLiteral("VORNEL Telemetry Decoder"),
                     ClassicFont(QStringLiteral("MS Sans Serif"), 13.5), kBlack);

  MakeLabel(this, TwipsRect(120, 600, 3975, 255), QStringLiteral("Decodes the telemetry beacon of VORNEL"),
            regular, kBlack);
  MakeLabel(this, TwipsRect(120, 960, 3975, 255), QStringLiteral("from the KISS logs of ground stations."),
            regular, kBlack);

  Frame1 = new QGroupBox(this);
  Frame1->setGeometry(TwipsRect(120, 1440, 3375, 615));
  StyleControl(Frame1, regular, kBlack, kWhite);
  // As a child of Frame1, Label2's rectangle counts from the frame's corner, not the window's.
  Label2 = MakeLabel(Frame1, TwipsRect(120, 240, 3135, 255), QString(), regular, kBlack);
  Label2->setAlignment(Qt::AlignCenter);

  MakeLabel(this, TwipsRect(120, 2280, 3975, 255), QStringLiteral("Written by the VORNEL ground team"),
            regular, kBlack);
  MakeLabel(this, TwipsRect(120, 2520, 3975, 255), QStringLiteral("for amateur-radio ground stations."),
            regular, kBlack);

  Image1 = new QLabel(this);
  Image1->setGeometry(TwipsRect(4200, 120, 4500, 2790));
  Image1->setAlignment(Qt::AlignCenter);
  // The geometry must be set first, because the scaling reads Image1->size(); KeepAspectRatio fits
  // the icon inside without stretching.
  Image1->setPixmap(
      QPixmap(IconResource()).scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

  Label11 = MakeLabel(this, TwipsRect(120, 3000, 8535, 1215), QString(),
                      ClassicFont(QStringLiteral("Arial"), 8.25), kGrey);
  // Word wrap spreads the long disclaimer over the lines of its tall box.
  Label11->setWordWrap(true);
  Label11->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // Running Form_Load here sets the texts before the window is first shown.
  Form_Load();
}

void Info::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Later shows keep the position the user moved the window to.
  if (!centred_) {
    centred_ = true;
    CentreOnScreen(this);
  }
}

void Info::Form_Load() {
  Label2->setText(QStringLiteral("Version ") + QStringLiteral("0.1") + QStringLiteral("    (") +
                  QStringLiteral("16 April 2018") + QStringLiteral(")"));
  Label11->setText(
      QStringLiteral("THE SOFTWARE IS PROVIDED ") + QStringLiteral("\"AS IS\"") +
      QStringLiteral(" AND THE AUTHOR DISCLAIMS ALL WARRANTIES WITH REGARD TO THIS SOFTWARE INCLUDING ALL "
                     "IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS. IN NO EVENT SHALL THE AUTHOR BE "
                     "LIABLE FOR ANY SPECIAL, DIRECT, INDIRECT, OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES "
                     "WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS, WHETHER IN AN ACTION OF "
                     "CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF OR IN CONNECTION WITH "
                     "THE USE OR PERFORMANCE OF THIS SOFTWARE."));
}

}  // namespace vornel
