#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "alarms/alarm_tracker.hpp"

namespace vornel {

// The words of the alarm texts, arguments and file.
std::string_view AlarmEventWord(AlarmEventKind kind);  // open, critical, return
// "active", "returning", "returned".
std::string_view AlarmStateWord(AlarmState state);
std::string_view AlarmLevelWord(LimitLevel level);  // warning, critical
std::string_view AlarmSideWord(AlarmSide side);     // low, high

// "YYYY-MM-DDThh:mm:ssZ", UTC, whole seconds (rounded down); empty for
// kNoTime.
std::string AlarmTimeText(std::int64_t millis);

// A value with two decimals and `decimalSeparator`.
std::string AlarmValueText(double value, std::string_view decimalSeparator = ".");

// What an alarm program gets after its own arguments: the event, the level,
// the channel's name, the value ("." as decimal point), the unit (empty
// where the channel has none), the reception time and the record number.
std::vector<std::string> AlarmEventArguments(const AlarmEvent& event);

// One line telling an event, without line end:
// ALARM open critical "Batt Voltage" 6.20 V at 2026-12-13T04:05:06Z record 1234
// (no unit where the channel has none, no "at ..." for a record without time).
std::string AlarmEventLine(const AlarmEvent& event);

// The alarms as a table: a header line
// "level;channel;side;first time;last time;worst value;unit;records;state",
// then one line per alarm in the given order (that of their first time),
// each ending in CR LF; values with `decimalSeparator`.
std::string AlarmsCsvText(const std::vector<Alarm>& alarms, std::string_view decimalSeparator);

// Whether the file at `path` is an alarms CSV of ours: its first line is
// the header (an OwnOutputTest).
bool IsAlarmsCsvFile(const std::string& path);

// The same written atomically to `path` (UTF-8; see OutputPathFor); empty on
// success, else the reason.
std::string WriteAlarmsCsv(const std::string& path, const std::vector<Alarm>& alarms,
                           std::string_view decimalSeparator);

}  // namespace vornel
