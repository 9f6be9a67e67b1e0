#include "export/exports.hpp"

#include "decoding/number_format.hpp"
#include "export/atomic_file.hpp"
#include "export/output_names.hpp"

namespace vornel {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kFlushSize = 1U << 20U;
constexpr int kCsvDecimals = 1;

// Summary columns: name, value, unit of the first channel, separator, name,
// value, unit of the second.
constexpr int kNameWidth = 20;
constexpr int kValueWidth = 8;
constexpr int kFirstUnitWidth = 10;
constexpr int kSecondUnitWidth = 4;
constexpr std::string_view kSummarySeparator = " |  ";

ExportOutcome NoInputFile() { return {false, {}, "no input file"}; }

ExportOutcome Finish(std::string path, AtomicFileWriter& writer) {
  writer.Commit();
  ExportOutcome outcome;
  outcome.written = writer.ok();
  outcome.statusText =
      outcome.written ? path + " has been written" : path + " could not be written: " + writer.error();
  outcome.path = std::move(path);
  return outcome;
}

// Writes `pending` once it is large, so the file is written in big pieces.
void FlushWhenFull(AtomicFileWriter& writer, std::string& pending) {
  if (pending.size() >= kFlushSize) {
    writer.Write(pending);
    pending.clear();
  }
}

}  // namespace

std::string PadRight(std::string_view text, int width) {
  std::string padded(text);
  if (width > 0 && padded.size() < static_cast<std::size_t>(width)) {
    padded.append(static_cast<std::size_t>(width) - padded.size(), ' ');
  }
  return padded;
}

ChannelTexts RecordValueTexts(const RecordStore& records, std::int32_t index,
                              std::string_view decimalSeparator) {
  ChannelTexts texts;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    texts[static_cast<std::size_t>(channel)] =
        ValueFieldText(channel, records.Value(index, channel), decimalSeparator);
  }
  return texts;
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
  std::string line = "time;";
  for (const std::string& name : channelNames) {
    line += name;
    line += ';';
  }
  line += kLineEnd;
  return line;
}

ExportOutcome ExportCsv(std::string_view currentFile, const RecordStore& records,
                        const ChannelTexts& channelNames, std::string_view decimalSeparator) {
  if (currentFile.empty()) {
    return NoInputFile();
  }
  std::string path = OutputPathFor(currentFile, ".csv");
  AtomicFileWriter writer(path);

  // A value depends only on its channel and raw byte: format each pair once.
  std::array<std::array<std::string, 256>, kChannelCount> fieldTexts;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    for (int raw = 0; raw < 256; ++raw) {
      std::string& field = fieldTexts[static_cast<std::size_t>(channel)][static_cast<std::size_t>(raw)];
      AppendFixed(field, ChannelValue(channel, static_cast<std::uint8_t>(raw)), kCsvDecimals,
                  decimalSeparator);
      field += ';';
    }
  }

  std::string pending = CsvHeaderLine(channelNames);
  pending.reserve(kFlushSize + 256);
  const std::int32_t count = records.RecordCount();
  for (std::int32_t i = 1; i <= count && writer.ok(); ++i) {
    pending += records.RxTime(i);
    pending += ';';
    for (int channel = 0; channel < kChannelCount; ++channel) {
      pending += fieldTexts[static_cast<std::size_t>(channel)][records.ChannelByte(i, channel)];
    }
    pending += kLineEnd;
    FlushWhenFull(writer, pending);
  }
  writer.Write(pending);
  return Finish(std::move(path), writer);
}

std::string TlmSummaryLine(int a, const ChannelTexts& channelNames, const ChannelTexts& units,
                           const ChannelTexts& valueTexts) {
  const auto first = static_cast<std::size_t>(a);
  const std::size_t second = first + 1;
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
  std::string path = OutputPathFor(currentFile, ".tlm");
  AtomicFileWriter writer(path);

  std::string pending(kTlmTitle);
  pending += kLineEnd;
  pending.append(kTlmTitle.size(), '=');
  pending += kLineEnd;
  pending += kLineEnd;
  const std::int32_t count = records.RecordCount();
  for (std::int32_t i = 1; i <= count && writer.ok(); ++i) {
    pending += records.RxTime(i);
    pending += " | ";
    records.AppendHexText(pending, i);
    pending += kLineEnd;
    FlushWhenFull(writer, pending);
  }
  pending += kLineEnd;
  for (int a = 0; a < kChannelCount; a += 2) {
    pending += TlmSummaryLine(a, channelNames, units, valueTexts);
    pending += kLineEnd;
  }
  writer.Write(pending);
  return Finish(std::move(path), writer);
}

}  // namespace vornel
