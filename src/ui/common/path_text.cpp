#include "ui/common/path_text.hpp"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace vornel {

std::string LocalPath(const QString& path) {
#ifdef Q_OS_WIN
  return path.toStdString();
#else
  return QFile::encodeName(path).toStdString();
#endif
}

QString ShownPath(const std::string& path) {
#ifdef Q_OS_WIN
  return QString::fromStdString(path);
#else
  return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {

const QChar kEllipsis(0x2026);

// Where a path lies in a message, and how many of its folders are left out.
struct PathSpan {
  qsizetype start = 0;
  qsizetype length = 0;
  QStringList parts;  // split at its separators; the last is the file name
  qsizetype hidden = 0;
  QChar separator;
};

bool IsSeparator(QChar c) { return c == u'/' || c == u'\\'; }

// The paths of `text`: runs without blanks that hold a separator, less
// punctuation around them ("(", quotes before; ":", ";", ",", ")", quotes, a
// final "." after).
std::vector<PathSpan> FindPaths(const QString& text) {
  std::vector<PathSpan> paths;
  qsizetype at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at].isSpace()) {
      ++at;
    }
    qsizetype end = at;
    while (end < text.size() && !text[end].isSpace()) {
      ++end;
    }
    qsizetype first = at;
    qsizetype last = end;
    const QString before = QStringLiteral("(\"'");
    const QString after = QStringLiteral(":;,)\"'.");
    while (first < last && before.contains(text[first])) {
      ++first;
    }
    while (last > first && after.contains(text[last - 1])) {
      --last;
    }
    const QString run = text.mid(first, last - first);
    const auto separator = std::find_if(run.begin(), run.end(), IsSeparator);
    if (separator != run.end()) {
      PathSpan path{first, last - first, {}, 0, *separator};
      QString part;
      for (const QChar c : run) {
        if (IsSeparator(c)) {
          path.parts << part;
          part.clear();
        } else {
          part += c;
        }
      }
      path.parts << part;
      paths.push_back(path);
    }
    at = end;
  }
  return paths;
}

// The path with its first `hidden` parts as "…".
QString Shortened(const PathSpan& path) {
  if (path.hidden == 0) {
    return path.parts.join(path.separator);
  }
  QStringList kept = path.parts.mid(path.hidden);
  kept.prepend(QString(kEllipsis));
  return kept.join(path.separator);
}

QString Compose(const QString& text, const std::vector<PathSpan>& paths) {
  QString composed;
  qsizetype at = 0;
  for (const PathSpan& path : paths) {
    composed += text.mid(at, path.start - at);
    composed += Shortened(path);
    at = path.start + path.length;
  }
  return composed + text.mid(at);
}

}  // namespace

QString FitByShorteningPaths(const QString& text, const std::function<double(const QString&)>& width,
                             double room) {
  if (width(text) <= room) {
    return text;
  }
  std::vector<PathSpan> paths = FindPaths(text);
  QString fitted = text;
  while (true) {
    // The path with the most text left before its file name gives one folder.
    PathSpan* longest = nullptr;
    qsizetype longestLength = 0;
    for (PathSpan& path : paths) {
      const qsizetype left = Shortened(path).size() - path.parts.back().size();
      if (path.hidden + 1 < path.parts.size() && left > longestLength) {
        longest = &path;
        longestLength = left;
      }
    }
    if (longest == nullptr) {
      break;
    }
    ++longest->hidden;
    fitted = Compose(text, paths);
    if (width(fitted) <= room) {
      return fitted;
    }
  }
  // Every path is down to its file name: the end goes.
  while (fitted.size() > 1 && width(fitted + kEllipsis) > room) {
    fitted.chop(1);
  }
  return fitted + kEllipsis;
}

}  // namespace vornel
