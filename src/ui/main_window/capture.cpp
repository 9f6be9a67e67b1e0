#include "ui/main_window/capture.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegion>
#include <QStringList>
#include <QWidget>
#include <string_view>

#include "common/atomic_file.hpp"
#include "common/output_guard.hpp"
#include "common/path_parts.hpp"
#include "ui/common/path_text.hpp"

namespace vornel {
namespace {

// Earlier captures are told by their format's signature: the converter
// writes the picture too, so nothing more of its content is known.
bool IsBitmapFile(const std::string& path) { return FileBeginsWith(path, "BM"); }
bool IsPngFile(const std::string& path) { return FileBeginsWith(path, "\x89PNG\r\n\x1A\n"); }

// `image` encoded as `format` (`formatName` in a message) and written whole
// to `path`; why not, or empty.
std::string WriteImage(const QImage& image, const char* format, std::string_view formatName,
                       const std::string& path) {
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  if (image.isNull() || !image.save(&buffer, format)) {
    return "the picture could not be encoded as " + std::string(formatName);
  }
  return WriteFileAtomically(path,
                             std::string_view(encoded.constData(), static_cast<std::size_t>(encoded.size())));
}

}  // namespace

CapturePaths CapturePathsFor(const std::string& imageFolder, const std::string& currentFile,
                             const std::vector<std::string>& inputs) {
  const std::vector<std::string> paths =
      OutputPathsFor(imageFolder + std::string(FileNamePart(currentFile)),
                     {{".bmp", IsBitmapFile}, {".png", IsPngFile}}, inputs);
  return {paths[0], paths[1]};
}

std::string SaveCapture(QWidget& client, CaptureCanvas& canvas, const QColor& background,
                        const std::string& bitmapPath) {
  canvas.image = QImage(canvas.geometry.size(), QImage::Format_RGB32);
  if (canvas.image.isNull()) {
    return "the window has no client area to copy";
  }
  canvas.image.fill(background);
  client.render(&canvas.image, QPoint(), QRegion(canvas.geometry));
  return WriteImage(canvas.image, "BMP", "a bitmap", bitmapPath);
}

std::string SavePictureAsPng(const CaptureCanvas& canvas, const std::string& picturePath) {
  return WriteImage(canvas.image, "PNG", "a PNG", picturePath);
}

bool StartConverter(const std::string& bitmapPath) {
  // An argument list, never a shell: a path with blanks stays one argument.
  const QStringList arguments{
      QStringLiteral("-out"),   QStringLiteral("png"), QStringLiteral("-transpcolor"), QStringLiteral("240"),
      QStringLiteral("240"),    QStringLiteral("240"), QStringLiteral("-colors"),      QStringLiteral("256"),
      QStringLiteral("-quiet"), QStringLiteral("-D"),  ShownPath(bitmapPath)};
  return QProcess::startDetached(QStringLiteral("nconvert"), arguments);
}

}  // namespace vornel
