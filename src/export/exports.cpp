/*
 * Writes the CSV table and the TLM report, either from a RecordStore or record by record as a
 * decoder delivers them. Each writer opens an AtomicFileWriter on a path from OutputPathFor and
 * writes its header. It then formats each record straight into the buffer of a PendingOutput,
 * which hands the writer large pieces. Finish flushes, commits and reports an ExportOutcome.
 * CsvLineFormatter formats every channel value for all 256 raw bytes in advance, so a record line
 * is built by copying. Once the file writer reports a failure, later Add calls do nothing.
 */
#include "export/exports.hpp"

#include <algorithm>
#include <cstring>

#include "common/hex.hpp"
#include "common/number_format.hpp"
#include "common/output_guard.hpp"

namespace vornel {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Buffered bytes are handed to the writer in pieces of about 2^20 bytes.
constexpr std::size_t kFlushSize = 1U << 20U;

// Summary columns: name, value, unit of the first channel, separator, name,
// value, unit of the second.
constexpr int kNameWidth = 20;
constexpr int kValueWidth = 8;
constexpr int kFirstUnitWidth = 10;
constexpr int kSecondUnitWidth = 4;
constexpr std::string_view kSummarySeparator = " |  ";

ExportOutcome NoInputFile() { return {false, {}, "no input file"}; }
ExportOutcome NoRecords() { return {false, {}, "no records to write"}; }

// The title, then a line of '=' as long as the title (52 characters), then a blank line.
std::string TlmTitleLines() {
  std::string title(kTlmTitle);
  title += kLineEnd;
  title.append(kTlmTitle.size(), '=');
  title += kLineEnd;
  title += kLineEnd;
  return title;
}

// ok() is read after Commit, so the outcome includes whatever the commit reports.
ExportOutcome Finish(std::string path, AtomicFileWriter& writer) {
  writer.Commit();
  ExportOutcome outcome;
  outcome.written = writer.ok();
  outcome.statusText =
      outcome.written ? path + " has been written" : path + " could not be written: " + writer.error();
  outcome.path = std::move(path);
  return outcome;
}

// Calls add(data, rxTime) for every record of the store, each stamp's text
// made once.
template <typename Add>
void ForEachRecordWithTime(const RecordStore& records, Add&& add) {
  // The text is remade only when the chunk or the stamp index differs from the previous record's,
  // so a run of records sharing one stamp formats it once. shownChunk starts null, so the first
  // record always builds it.
  const RecordChunk* shownChunk = nullptr;
  std::uint32_t shownStamp = 0;
  std::optional<RxTimeField> text;
  records.ForEach(1, records.RecordCount(), [&](const RecordSlot& slot, const RecordChunk& chunk) {
    if (&chunk != shownChunk || slot.stamp != shownStamp || !text) {
      shownChunk = &chunk;
      shownStamp = slot.stamp;
      text.emplace(chunk.Stamp(slot.stamp));
    }
    add(slot.data.data(), text->view());
  });
}

}  // namespace

std::string PadRight(std::string_view text, int width) {
  std::string padded(text);
  // A width of zero or below, or a text already at or past the width, returns the text unchanged.
  if (width > 0 && padded.size() < static_cast<std::size_t>(width)) {
    padded.append(static_cast<std::size_t>(width) - padded.size(), ' ');
  }
  return padded;
}

ChannelTexts RecordValueTexts(const std::uint8_t* data, std::string_view decimalSeparator) {
  ChannelTexts texts;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    texts[static_cast<std::size_t>(channel)] =
        ValueFieldText(channel, ChannelValue(channel, data[ChannelOffset(channel)]), decimalSeparator);
  }
  return texts;
}

ChannelTexts RecordValueTexts(const RecordStore& records, std::int32_t index,
                              std::string_view decimalSeparator) {
  return RecordValueTexts(records.Data(index).data(), decimalSeparator);
}

ChannelTexts DefaultChannelNames() {
  ChannelTexts names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    names[i] = ChannelTable[i].name;
  }
  return names;
}

ChannelTexts DefaultChannelUnits() {
  ChannelTexts units;
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = ChannelTable[i].unit;
  }
  return units;
}

std::string CsvHeaderLine(const ChannelTexts& channelNames) {
  // Every name is followed by ';', the last one included, matching the trailing ';' of each record
  // line.
  std::string line = "time;";
  for (const std::string& name : channelNames) {
    line += name;
    line += ';';
  }
  line += kLineEnd;
  return line;
}

bool IsCsvTableFile(const std::string& path) {
  return FileBeginsWith(path, CsvHeaderLine(DefaultChannelNames()));
}

bool IsTlmReportFile(const std::string& path) {
  std::string firstLine(kTlmTitle);
  firstLine += kLineEnd;
  return FileBeginsWith(path, firstLine);
}

PendingOutput::PendingOutput(AtomicFileWriter& writer)
    : writer_(writer), buffer_(new char[kFlushSize + kRoom]) {}

char* PendingOutput::Room(std::size_t count) {
  // Example: the total is 1048576 + 4096 = 1052672. With 1048570 bytes used, a request for 4096
  // fits (1052666). After that, any request of more than 6 bytes flushes first.
  if (used_ + count > kFlushSize + kRoom) {
    Flush();
  }
  return buffer_.get() + used_;
}

void PendingOutput::Append(std::string_view text) {
  while (!text.empty()) {
    // Pieces of at most kRoom bytes keep each Room request within its limit, so text of any length
    // can be appended.
    const std::size_t piece = std::min(text.size(), kRoom);
    char* at = Room(piece);
    std::copy_n(text.data(), piece, at);
    Advance(at + piece);
    text.remove_prefix(piece);
  }
}

void PendingOutput::Flush() {
  writer_.Write(std::string_view(buffer_.get(), used_));
  used_ = 0;
}

CsvLineFormatter::CsvLineFormatter(std::string_view decimalSeparator, int decimals) {
  // Decimals outside 0 to kMostCsvDecimals are clamped: 9 becomes 6, and -1 becomes 0.
  decimals = std::clamp(decimals, 0, kMostCsvDecimals);
  std::string text;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    for (int raw = 0; raw < 256; ++raw) {
      text.clear();
      AppendFixed(text, ChannelValue(channel, static_cast<std::uint8_t>(raw)), decimals, decimalSeparator);
      text += ';';
      Field& field = fields_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(raw)];
      // A separator of up to 8 bytes fits; no locale has one that long.
      field.length = std::min(text.size(), field.chars.size());
      std::copy_n(text.data(), field.length, field.chars.data());
    }
  }
}

char* CsvLineFormatter::Write(char* at, const std::uint8_t* data, std::string_view rxTime) const {
  // The time is cut to kRxTimeLength characters, the same limit the store keeps.
  const std::size_t timeLength = std::min(rxTime.size(), kRxTimeLength);
  std::copy_n(rxTime.data(), timeLength, at);
  at += timeLength;
  *at++ = ';';
  for (int channel = 0; channel < kChannelCount; ++channel) {
    // The whole slot is copied (a fixed size copies fastest); the next
    // field overwrites what lies past this one's end.
    const Field& field = fields_[static_cast<std::size_t>(channel)][data[ChannelOffset(channel)]];
    // The last field's excess bytes are overwritten by CR LF or lie in room that kLongestLine
    // already counts.
    std::memcpy(at, field.chars.data(), field.chars.size());
    at += field.length;
  }
  *at++ = '\r';
  *at++ = '\n';
  return at;
}

std::string CsvLineFormatter::Line(const std::uint8_t* data, std::string_view rxTime) const {
  // kLongestLine counts every field at its full slot size, so the fixed copies in Write never pass
  // the array's end.
  std::array<char, kLongestLine> line{};
  const char* end = Write(line.data(), data, rxTime);
  return {line.data(), static_cast<std::size_t>(end - line.data())};
}

CsvTableWriter::CsvTableWriter(std::string path, const ChannelTexts& channelNames,
                               std::string_view decimalSeparator, int decimals)
    : path_(std::move(path)), writer_(path_), pending_(writer_), lines_(decimalSeparator, decimals) {
  pending_.Append(CsvHeaderLine(channelNames));
}

void CsvTableWriter::Add(const std::uint8_t* data, std::string_view rxTime) {
  if (!writer_.ok()) {
    return;
  }
  // Room is asked for the longest possible line, so Write can copy without checks. Advance then
  // records where the line really ends.
  pending_.Advance(lines_.Write(pending_.Room(CsvLineFormatter::kLongestLine), data, rxTime));
}

ExportOutcome CsvTableWriter::Finish() {
  // The buffer must be flushed before the commit, or the tail of the table would be missing from
  // the file.
  pending_.Flush();
  return vornel::Finish(path_, writer_);
}

TlmReportWriter::TlmReportWriter(std::string path)
    : path_(std::move(path)), writer_(path_), pending_(writer_) {
  pending_.Append(TlmTitleLines());
}

void TlmReportWriter::Add(const std::uint8_t* data, std::string_view rxTime) {
  if (!writer_.ok()) {
    return;
  }
  // 19 time characters, " | ", 56 hex digits for the 28 bytes and CR LF: at most 80 bytes.
  constexpr std::size_t kLongestLine = kRxTimeLength + 3 + 2 * kBeaconDataLength + 2;
  char* at = pending_.Room(kLongestLine);
  const std::size_t timeLength = std::min(rxTime.size(), kRxTimeLength);
  std::copy_n(rxTime.data(), timeLength, at);
  at += timeLength;
  at = std::copy_n(" | ", 3, at);
  at = WriteHex(at, data, kBeaconDataLength);
  *at++ = '\r';
  *at++ = '\n';
  pending_.Advance(at);
}

ExportOutcome TlmReportWriter::Finish(const ChannelTexts& channelNames, const ChannelTexts& units,
                                      const ChannelTexts& valueTexts) {
  // An empty line separates the summary from the frame lines. Each summary line covers the channel
  // pair (a, a + 1): 0 and 1, 2 and 3, and so on.
  std::string summary(kLineEnd);
  for (int a = 0; a < kChannelCount; a += 2) {
    summary += TlmSummaryLine(a, channelNames, units, valueTexts);
    summary += kLineEnd;
  }
  pending_.Append(summary);
  pending_.Flush();
  return vornel::Finish(path_, writer_);
}

ExportOutcome ExportCsv(std::string_view currentFile, const RecordStore& records,
                        const ChannelTexts& channelNames, std::string_view decimalSeparator) {
  // Both checks come before any writer is made, so no file is opened for these cases.
  if (currentFile.empty()) {
    return NoInputFile();
  }
  if (records.RecordCount() == 0) {
    return NoRecords();
  }
  // The decimals stay at kCsvDecimals here; only the streaming export passes a chosen count.
  CsvTableWriter writer(OutputPathFor(currentFile, ".csv", records.SourceFiles(), IsCsvTableFile),
                        channelNames, decimalSeparator);
  ForEachRecordWithTime(records,
                        [&](const std::uint8_t* data, std::string_view rxTime) { writer.Add(data, rxTime); });
  return writer.Finish();
}

std::string TlmSummaryLine(int a, const ChannelTexts& channelNames, const ChannelTexts& units,
                           const ChannelTexts& valueTexts) {
  const auto first = static_cast<std::size_t>(a);
  const std::size_t second = first + 1;
  // PadRight never cuts, so a name or value longer than its width pushes the rest of the line to
  // the right.
  std::string line = PadRight(channelNames[first], kNameWidth);
  line += PadRight(valueTexts[first], kValueWidth);
  line += PadRight(units[first], kFirstUnitWidth);
  line += kSummarySeparator;
  line += PadRight(channelNames[second], kNameWidth);
  line += PadRight(valueTexts[second], kValueWidth);
  line += PadRight(units[second], kSecondUnitWidth);
  return line;
}

ExportOutcome ExportTlm(std::string_view currentFile, const RecordStore& records,
                        const ChannelTexts& channelNames, const ChannelTexts& units,
                        const ChannelTexts& valueTexts) {
  if (currentFile.empty()) {
    return NoInputFile();
  }
  if (records.RecordCount() == 0) {
    return NoRecords();
  }
  TlmReportWriter writer(OutputPathFor(currentFile, ".tlm", records.SourceFiles(), IsTlmReportFile));
  ForEachRecordWithTime(records,
                        [&](const std::uint8_t* data, std::string_view rxTime) { writer.Add(data, rxTime); });
  return writer.Finish(channelNames, units, valueTexts);
}

StreamingExport::StreamingExport(std::string_view currentFile, const Options& options,
                                 std::string_view decimalSeparator, const std::vector<std::string>& inputs)
    : options_(options), decimalSeparator_(decimalSeparator), noInput_(currentFile.empty()) {
  // With no input file no writer is made; Finish then reports "no input file" once for each
  // requested format.
  if (noInput_) {
    return;
  }
  if (options_.csv) {
    csv_ = std::make_unique<CsvTableWriter>(OutputPathFor(currentFile, ".csv", inputs, IsCsvTableFile),
                                            DefaultChannelNames(), decimalSeparator_, options_.csvDecimals);
  }
  if (options_.tlm) {
    tlm_ = std::make_unique<TlmReportWriter>(OutputPathFor(currentFile, ".tlm", inputs, IsTlmReportFile));
  }
}

void StreamingExport::AppendBeacon(const std::uint8_t* data, const StampInForce& stamp) {
  ++count_;
  // count_ is 1-based, so summaryRecord 1 keeps the first frame. A value of 0, or one beyond the
  // last record, keeps none.
  if (count_ == options_.summaryRecord) {
    summary_.emplace();
    std::copy_n(data, kBeaconDataLength, summary_->begin());
  }
  const std::string_view rxTime = stamp.ShownText();
  if (csv_) {
    csv_->Add(data, rxTime);
  }
  if (tlm_) {
    tlm_->Add(data, rxTime);
  }
}

std::vector<ExportOutcome> StreamingExport::Finish(bool keep) {
  std::vector<ExportOutcome> outcomes;
  // The writers are destroyed without Finish, so nothing is committed and no outcome is returned.
  if (!keep) {
    csv_.reset();
    tlm_.reset();
    return outcomes;
  }
  if (noInput_) {
    if (options_.csv) {
      outcomes.push_back(NoInputFile());
    }
    if (options_.tlm) {
      outcomes.push_back(NoInputFile());
    }
    return outcomes;
  }
  if (csv_) {
    outcomes.push_back(csv_->Finish());
  }
  if (tlm_) {
    const ChannelTexts valueTexts =
        summary_ ? RecordValueTexts(summary_->data(), decimalSeparator_) : ChannelTexts{};
    outcomes.push_back(tlm_->Finish(DefaultChannelNames(), DefaultChannelUnits(), valueTexts));
  }
  return outcomes;
}

}  // namespace vornel
