// vornel_screenshots run into a folder of the test: every picture of the
// user guide is made, at its size, drawn (not one blank colour) and showing
// what it is there for.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "test_support.hpp"

namespace vornel::testing {
namespace {

// A colour the picture must hold at least `pixels` of, each channel within
// `tolerance`.
struct Mark {
  QColor colour;
  int pixels = 0;
  int tolerance = 0;
  const char* what = "";
};

struct Picture {
  const char* name;
  QSize smallest;
  QSize largest;
  std::optional<Mark> mark;
};

// The pictures use examples/limits.ini over three generated days, which
// cross it at both levels. The critical band behind the chart: Batt
// Voltage's blue (0, 90, 200) at the critical bands' alpha 80 over the white
// plot. The alarms' critical rows: their text in the critical red.
const Mark kCriticalBand{QColor(175, 203, 238), 5000, 3, "Batt Voltage's critical band"};
// Its warning band, lighter, where the first passes come near it.
const Mark kWarningBand{QColor(215, 229, 246), 3000, 3, "Batt Voltage's warning band"};
const Mark kCriticalText{QColor(220, 0, 0), 40, 12, "a critical alarm"};

const Picture kPictures[] = {
    {"overview.png", {1000, 800}, {1000, 900}, kCriticalBand},
    {"main-window.png", {600, 400}, {800, 600}, std::nullopt},
    {"chart-window.png", {1000, 680}, {1000, 680}, kCriticalBand},
    {"passes.png", {1000, 680}, {1000, 680}, kWarningBand},
    {"alarms.png", {900, 260}, {900, 260}, kCriticalText},
    {"tnc-dialog.png", {250, 250}, {700, 700}, std::nullopt},
};

bool Near(QRgb pixel, const QColor& colour, int tolerance) {
  return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
         std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
         std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Runs vornel_screenshots into `folder`; the exit code, -1 when it did not
// end within a minute, and its standard error.
std::pair<int, std::string> MakeScreenshots(const QString& folder) {
  QProcess program;
  program.start(QStringLiteral(VORNEL_SCREENSHOTS_PATH), {folder});
  if (!program.waitForFinished(60000)) {
    program.kill();
    program.waitForFinished(5000);
    return {-1, "vornel_screenshots did not end within a minute"};
  }
  return {program.exitCode(), program.readAllStandardError().toStdString()};
}

TEST(Screenshots, EveryPictureIsMadeAtItsSizeAndShowsWhatItIsFor) {
  const TempFolder folder;
  const auto [exitCode, errors] = MakeScreenshots(QString::fromStdString(folder.path().string()));
  ASSERT_EQ(exitCode, 0) << errors;
  for (const Picture& picture : kPictures) {
    SCOPED_TRACE(picture.name);
    const QImage image(QString::fromStdString((folder.path() / picture.name).string()));
    ASSERT_FALSE(image.isNull()) << "missing or not a PNG";
    EXPECT_GE(image.width(), picture.smallest.width());
    EXPECT_GE(image.height(), picture.smallest.height());
    EXPECT_LE(image.width(), picture.largest.width());
    EXPECT_LE(image.height(), picture.largest.height());

    // Text, frames and traces give a window hundreds of colours; an
    // unpainted one has a single colour.
    std::unordered_set<QRgb> colours;
    int marked = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        colours.insert(pixel);
        marked += picture.mark && Near(pixel, picture.mark->colour, picture.mark->tolerance) ? 1 : 0;
      }
    }
    EXPECT_GE(colours.size(), 100U);
    if (picture.mark) {
      EXPECT_GE(marked, picture.mark->pixels) << "it does not show " << picture.mark->what;
    }
  }
}

TEST(Screenshots, AFolderThatCannotBeMadeIsNamed) {
  const TempFolder folder;
  WriteFile(folder / "file", "not a folder");
  const std::string output = (folder.path() / "file" / "images").string();
  const auto [exitCode, errors] = MakeScreenshots(QString::fromStdString(output));
  EXPECT_EQ(exitCode, 1);
  EXPECT_NE(errors.find(output + ": "), std::string::npos) << errors;
}

}  // namespace
}  // namespace vornel::testing
