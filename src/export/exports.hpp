#pragma once

// The exports: records out to files, byte for byte as users' tools read them.
//
//   RecordStore (or records as a decoder finds them: StreamingExport)
//     -> CsvTableWriter (the CSV table) and TlmReportWriter (the TLM report)
//     -> a file beside the last log (OutputPathFor), never one of the logs
//        read nor a file that is not an earlier table or report of ours,
//        written through AtomicFileWriter, so a failed export never harms
//        the file before.
//
// The merge of station logs (merge.hpp) writes frames, not records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.hpp"
#include "kiss/beacon_layout.hpp"
#include "store/record_store.hpp"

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

// Whether the file at `path` is a CSV table of ours: its first line is the
// header with the channels' own names (an OwnOutputTest).
bool IsCsvTableFile(const std::string& path);

// Whether the file at `path` is a TLM report of ours: its first line is the
// title (an OwnOutputTest).
bool IsTlmReportFile(const std::string& path);

// One summary line of the TLM report for the channel pair (a, a + 1).
std::string TlmSummaryLine(int a, const ChannelTexts& channelNames, const ChannelTexts& units,
                           const ChannelTexts& valueTexts);

// Bytes on their way to a file, handed to the writer in large pieces.
class PendingOutput {
 public:
  explicit PendingOutput(AtomicFileWriter& writer);
  // A place for up to `count` more bytes (count at most kRoom); Advance
  // then says where the bytes written there end.
  static constexpr std::size_t kRoom = 4096;
  char* Room(std::size_t count);
  void Advance(char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
  void Append(std::string_view text);
  void Flush();

 private:
  AtomicFileWriter& writer_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

// The decimals of the CSV table's values: one, its fixed format; a user
// may ask for more (vornel-export --decimals), up to kMostCsvDecimals.
inline constexpr int kCsvDecimals = 1;
inline constexpr int kMostCsvDecimals = 6;

// The CSV table's record lines: reception time, then the values with
// `decimals` decimals, each followed by ";", then CR LF.
class CsvLineFormatter {
 public:
  // A value field with its ";", in a slot of fixed size.
  struct Field {
    std::array<char, 24> chars;
    std::size_t length;
  };
  static constexpr std::size_t kLongestLine = kRxTimeLength + 1 + kChannelCount * sizeof(Field::chars) + 2;

  explicit CsvLineFormatter(std::string_view decimalSeparator, int decimals = kCsvDecimals);
  // Writes the line at `at` (room for kLongestLine bytes); returns its end.
  char* Write(char* at, const std::uint8_t* data, std::string_view rxTime) const;
  [[nodiscard]] std::string Line(const std::uint8_t* data, std::string_view rxTime) const;

 private:
  // A value depends only on its channel and raw byte: each pair is
  // formatted once.
  std::array<std::array<Field, 256>, kChannelCount> fields_{};
};

// Writes the CSV table record by record, as the records come.
class CsvTableWriter {
 public:
  CsvTableWriter(std::string path, const ChannelTexts& channelNames, std::string_view decimalSeparator,
                 int decimals = kCsvDecimals);
  void Add(const std::uint8_t* data, std::string_view rxTime);
  // Puts the file in place; the outcome names the path and any failure.
  ExportOutcome Finish();

 private:
  std::string path_;
  AtomicFileWriter writer_;
  PendingOutput pending_;
  CsvLineFormatter lines_;
};

// Writes the TLM report record by record, then the summary.
class TlmReportWriter {
 public:
  explicit TlmReportWriter(std::string path);
  void Add(const std::uint8_t* data, std::string_view rxTime);
  ExportOutcome Finish(const ChannelTexts& channelNames, const ChannelTexts& units,
                       const ChannelTexts& valueTexts);

 private:
  std::string path_;
  AtomicFileWriter writer_;
  PendingOutput pending_;
};

// The CSV export beside `currentFile` (the log opened last): every record in
// store order. Nothing is touched when `currentFile` is empty ("no input
// file") or the store holds no record ("no records to write"). Its name is
// never that of `currentFile`, of a log the store's records came from
// (RecordStore::SourceFiles) or of a file that is no table of ours
// (OutputPathFor).
ExportOutcome ExportCsv(std::string_view currentFile, const RecordStore& records,
                        const ChannelTexts& channelNames, std::string_view decimalSeparator);

// The TLM report beside `currentFile`, named as the CSV export is: every
// frame in hex, then the summary of the value fields as the record view
// shows them.
ExportOutcome ExportTlm(std::string_view currentFile, const RecordStore& records,
                        const ChannelTexts& channelNames, const ChannelTexts& units,
                        const ChannelTexts& valueTexts);

// The eight value-field texts the record view shows for a record, as the TLM
// summary prints them.
ChannelTexts RecordValueTexts(const std::uint8_t* data, std::string_view decimalSeparator);
ChannelTexts RecordValueTexts(const RecordStore& records, std::int32_t index,
                              std::string_view decimalSeparator);

// The channel names and units as the window captions carry them.
ChannelTexts DefaultChannelNames();
ChannelTexts DefaultChannelUnits();

// The CSV table and the TLM report written while the logs are decoded,
// without a store: memory stays small however long the logs are. The TLM
// summary shows record `summaryRecord`, the one record kept. The outputs
// are named after `currentFile`, never as one of `inputs` nor as a file
// that is not of ours (OutputPathFor).
class StreamingExport final : public RecordSink {
 public:
  struct Options {
    bool csv = true;
    bool tlm = true;
    std::int64_t summaryRecord = 1;
    int csvDecimals = kCsvDecimals;
  };
  StreamingExport(std::string_view currentFile, const Options& options, std::string_view decimalSeparator,
                  const std::vector<std::string>& inputs = {});

  void AppendBeacon(const std::uint8_t* data, const StampInForce& stamp) override;

  [[nodiscard]] std::int64_t RecordCount() const { return count_; }
  // Whether the summary record was among the records.
  [[nodiscard]] bool HasSummaryRecord() const { return summary_.has_value(); }
  // Puts the files in place; with `keep` false they are dropped instead.
  std::vector<ExportOutcome> Finish(bool keep = true);

 private:
  Options options_;
  std::string decimalSeparator_;
  bool noInput_;
  std::unique_ptr<CsvTableWriter> csv_;
  std::unique_ptr<TlmReportWriter> tlm_;
  std::int64_t count_ = 0;
  std::optional<BeaconData> summary_;
};

}  // namespace vornel
