#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <string>
#include <vector>

class QWidget;

namespace vornel {

// The hidden capture canvas: laid over the client area by the resize
// handler; the capture copies the window into its image.
struct CaptureCanvas {
  QRect geometry;
  bool visible = true;
  QImage image;
};

// Where the capture of the log `currentFile` goes: "<folder><stem>.bmp",
// and the converter's picture "<folder><stem>.png" beside it; "-records"
// after the stem where either name is one of `inputs` or a file that is no
// bitmap (or PNG) as the capture writes them (OutputPathsFor).
struct CapturePaths {
  std::string bitmap;
  std::string picture;
};
CapturePaths CapturePathsFor(const std::string& imageFolder, const std::string& currentFile,
                             const std::vector<std::string>& inputs);

// Copies the canvas's part of `client` into the canvas's image, on
// `background`, and writes it as a bitmap to `bitmapPath` (in place of any
// earlier file only once it is whole). Returns why that failed; empty when
// the bitmap was saved.
std::string SaveCapture(QWidget& client, CaptureCanvas& canvas, const QColor& background,
                        const std::string& bitmapPath);

// Starts the picture converter on the bitmap, detached; false when it could
// not be started.
bool StartConverter(const std::string& bitmapPath);

// Writes the canvas's image as a PNG to `picturePath` (in place of any
// earlier file only once it is whole), where the converter cannot be
// started. Returns why that failed; empty when the PNG was saved.
std::string SavePictureAsPng(const CaptureCanvas& canvas, const std::string& picturePath);

}  // namespace vornel
