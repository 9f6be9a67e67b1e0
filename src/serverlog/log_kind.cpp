/*
 * Tells a log's kind from its first bytes: JSON by an opening bracket or brace, a server CSV by a
 * first line of date-time, pipe, hex digits and pipe, and a KISS log otherwise. LogKindOfFile
 * reads up to kLogKindHeadBytes of a regular file and passes them to LogKindOf, which uses
 * StartsServerCsvLine for the CSV test.
 */
#include "serverlog/log_kind.hpp"

#include <array>

#include "common/date_time.hpp"
#include "common/file_io.hpp"
#include "kiss/reception_time.hpp"

namespace vornel {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

bool StartsServerCsvLine(std::string_view line) {
  // The first kIsoDateTimeLength characters must parse as a date-time with a space at index 10 and
  // a pipe right after, so at least one character must follow the time.
  if (line.size() <= kIsoDateTimeLength || line[10] != ' ' || line[kIsoDateTimeLength] != '|' ||
      !ParseIsoMillis(line.substr(0, kIsoDateTimeLength))) {
    return false;
  }
  std::size_t at = kIsoDateTimeLength + 1;
  const std::size_t firstDigit = at;
  while (at < line.size() && IsHexDigit(line[at])) {
    ++at;
  }
  // At least one hex digit must be followed by a pipe still inside the text; a head cut off before
  // that pipe is not taken for CSV.
  return at > firstDigit && at < line.size() && line[at] == '|';
}

LogKind LogKindOf(std::string_view head) {
  if (head.starts_with(kByteOrderMark)) {
    head.remove_prefix(kByteOrderMark.size());
  }
  std::size_t at = 0;
  while (at < head.size() && IsBlank(head[at])) {
    ++at;
  }
  // Only the first non-blank character decides JSON; the JSON reader checks the rest.
  if (at < head.size() && (head[at] == '[' || head[at] == '{')) {
    return LogKind::ServerJson;
  }
  return StartsServerCsvLine(head.substr(at)) ? LogKind::ServerCsv : LogKind::Kiss;
}

LogKind LogKindOfFile(const std::filesystem::path& path) {
  // Only a regular file can be looked at twice: the first bytes of a pipe
  // would be gone for the reader.
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) {
    return LogKind::Kiss;
  }
  const FileHandle file = OpenFile(path, "rb");
  if (!file) {
    return LogKind::Kiss;
  }
  std::array<char, kLogKindHeadBytes> head{};
  // A short file yields fewer bytes and only those are examined, so an empty file counts as KISS.
  const std::size_t count = std::fread(head.data(), 1, head.size(), file.get());
  return LogKindOf({head.data(), count});
}

}  // namespace vornel
