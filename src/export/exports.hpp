#pragma once

#include <array>
#include <string>
#include <string_view>

#include "decoding/channel_table.hpp"
#include "decoding/record_store.hpp"

namespace vornel {

using ChannelTexts = std::array<std::string, kChannelCount>;

// What an export command reports in the status line.
struct ExportOutcome {
  bool written = false;
  std::string path;        // the output path; empty when no log was opened
  std::string statusText;  // "... has been written", "no input file" or the failure
};

// The texts of the TLM report's title line: 52 characters in all.
inline constexpr std::string_view kTlmTitle = "VORNEL Telemetry Decoder   by the VORNEL ground team";

// `text` followed by blanks up to `width` characters; never cut.
std::string PadRight(std::string_view text, int width);

// The CSV table: a header with the channel names, one line per record with
// its reception time and its values with one decimal.
std::string CsvHeaderLine(const ChannelTexts& channelNames);

// The CSV export beside `currentFile` (the log opened last): every record in
// store order. Nothing is touched when `currentFile` is empty.
ExportOutcome ExportCsv(std::string_view currentFile, const RecordStore& records,
                        const ChannelTexts& channelNames, std::string_view decimalSeparator);

// One summary line of the TLM report for the channel pair (a, a + 1).
std::string TlmSummaryLine(int a, const ChannelTexts& channelNames, const ChannelTexts& units,
                           const ChannelTexts& valueTexts);

// The TLM report beside `currentFile`: every frame in hex, then the summary
// of the value fields as the record view shows them.
ExportOutcome ExportTlm(std::string_view currentFile, const RecordStore& records,
                        const ChannelTexts& channelNames, const ChannelTexts& units,
                        const ChannelTexts& valueTexts);

// The eight value-field texts the record view shows for record `index`,
// as the TLM summary prints them.
ChannelTexts RecordValueTexts(const RecordStore& records, std::int32_t index,
                              std::string_view decimalSeparator);

// The channel names and units as the window captions carry them.
ChannelTexts DefaultChannelNames();
ChannelTexts DefaultChannelUnits();

}  // namespace vornel
