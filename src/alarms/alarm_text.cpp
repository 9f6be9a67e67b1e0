/*
 * Turns alarms into text: a word for each enum value, UTC times, values with two decimals, the
 * argument list for an alarm program, a one-line event text, and a CSV table with ';' between
 * fields and CR LF line ends, written atomically. The header line is both the table's first line
 * and the mark IsAlarmsCsvFile looks for, so a file is recognised only if it begins with exactly
 * this text.
 */
#include "alarms/alarm_text.hpp"

#include <array>
#include <optional>

#include "common/atomic_file.hpp"
#include "common/date_time.hpp"
#include "common/number_format.hpp"
#include "common/output_guard.hpp"

namespace vornel {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr int kValueDecimals = 2;
constexpr std::int64_t kMillisPerSecond = 1000;

std::string AlarmsCsvHeaderLine() {
  // Changing this text, CR LF included, stops files written with the old header from being
  // recognised as ours.
  std::string line = "level;channel;side;first time;last time;worst value;unit;records;state";
  line += kLineEnd;
  return line;
}

// Rounds down also before 1970.
std::int64_t WholeSeconds(std::int64_t millis) {
  const std::int64_t seconds = millis / kMillisPerSecond;
  // Division truncates toward zero, so a negative remainder steps back one: -1500 gives -1,
  // remainder -500, so -2; 1500 gives 1.
  return (millis % kMillisPerSecond < 0) ? seconds - 1 : seconds;
}

}  // namespace

std::string_view AlarmEventWord(AlarmEventKind kind) {
  switch (kind) {
    case AlarmEventKind::Open:
      return "open";
    case AlarmEventKind::Critical:
      return "critical";
    case AlarmEventKind::Returning:
      return "returning";
    case AlarmEventKind::Return:
      // Return breaks out to the final return, so any value outside the named cases also reads
      // "return".
      break;
  }
  return "return";
}

std::string_view AlarmStateWord(AlarmState state) {
  switch (state) {
    case AlarmState::Active:
      return "active";
    case AlarmState::Returning:
      return "returning";
    case AlarmState::Returned:
      // As with events, any state outside the named cases reads "returned".
      break;
  }
  return "returned";
}

std::string_view AlarmLevelWord(LimitLevel level) {
  // Every level other than Critical, Normal included, reads "warning".
  return level == LimitLevel::Critical ? "critical" : "warning";
}

std::string_view AlarmSideWord(AlarmSide side) { return side == AlarmSide::Low ? "low" : "high"; }

std::string AlarmTimeText(std::int64_t millis) {
  if (millis == ReceptionStamp::kNoTime) {
    return {};
  }
  const std::optional<CivilDateTime> date = DateOfUnixSeconds(WholeSeconds(millis));
  // A date DateOfUnixSeconds cannot give reads as empty, like a record without time.
  if (!date) {
    return {};
  }
  std::string text(kIsoDateTimeLength, ' ');
  WriteIsoDateTime(*date, text.data());
  text[10] = 'T';  // between "YYYY-MM-DD" and "hh:mm:ss"
  text += 'Z';
  return text;
}

std::string AlarmValueText(double value, std::string_view decimalSeparator) {
  // Events use the default "." separator; only the CSV passes the caller's.
  return FormatFixed(value, kValueDecimals, decimalSeparator);
}

std::vector<std::string> AlarmEventArguments(const AlarmEvent& event) {
  const Channel& channel = ChannelAt(event.channel);
  // The seven arguments are positional: an empty unit or time still takes its place, so the record
  // number is always the seventh.
  return {std::string(AlarmEventWord(event.kind)),
          std::string(AlarmLevelWord(event.level)),
          std::string(channel.name),
          AlarmValueText(event.value),
          std::string(channel.unit),
          AlarmTimeText(event.millis),
          std::to_string(event.record)};
}

std::string AlarmEventLine(const AlarmEvent& event) {
  const Channel& channel = ChannelAt(event.channel);
  std::string line = "ALARM ";
  line += AlarmEventWord(event.kind);
  line += ' ';
  line += AlarmLevelWord(event.level);
  line += " \"";
  line += channel.name;
  line += "\" ";
  line += AlarmValueText(event.value);
  if (!channel.unit.empty()) {
    line += ' ';
    line += channel.unit;
  }
  // Empty both for kNoTime and for a date out of range, and then the " at" part is left out.
  if (const std::string time = AlarmTimeText(event.millis); !time.empty()) {
    line += " at ";
    line += time;
  }
  line += " record ";
  line += std::to_string(event.record);
  return line;
}

std::string AlarmsCsvText(const std::vector<Alarm>& alarms, std::string_view decimalSeparator) {
  std::string text = AlarmsCsvHeaderLine();
  for (const Alarm& alarm : alarms) {
    const Channel& channel = ChannelAt(alarm.channel);
    // The nine fields are joined by ';' as they stand, in the header's order.
    const std::array<std::string, 9> fields{std::string(AlarmLevelWord(alarm.level)),
                                            std::string(channel.name),
                                            std::string(AlarmSideWord(alarm.side)),
                                            AlarmTimeText(alarm.firstMillis),
                                            AlarmTimeText(alarm.lastMillis),
                                            AlarmValueText(alarm.worstValue, decimalSeparator),
                                            std::string(channel.unit),
                                            std::to_string(alarm.records),
                                            std::string(AlarmStateWord(alarm.state))};
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) {
        text += ';';
      }
      text += fields[i];
    }
    text += kLineEnd;
  }
  return text;
}

bool IsAlarmsCsvFile(const std::string& path) { return FileBeginsWith(path, AlarmsCsvHeaderLine()); }

std::string WriteAlarmsCsv(const std::string& path, const std::vector<Alarm>& alarms,
                           std::string_view decimalSeparator) {
  // WriteFileAtomically's result, empty on success or the reason, is passed on unchanged.
  return WriteFileAtomically(path, AlarmsCsvText(alarms, decimalSeparator));
}

}  // namespace vornel
