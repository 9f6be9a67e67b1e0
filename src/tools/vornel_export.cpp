// vornel-export: decodes KISS logs and writes the CSV table and the TLM report
// exactly as the window's menu commands would right after opening the logs.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "alarms/alarm_list.hpp"
#include "alarms/alarm_text.hpp"
#include "common/file_io.hpp"
#include "common/log_order.hpp"
#include "common/output_guard.hpp"
#include "config/config_places.hpp"
#include "config/gap_default.hpp"
#include "config/limits_file.hpp"
#include "export/exports.hpp"
#include "kiss/kiss_decoder.hpp"
#include "kiss/log_reader.hpp"
#include "serverlog/server_log_file.hpp"
#include "tools/decode_failure.hpp"
#include "tools/utf8_arguments.hpp"

namespace {

// Exit 1 is for read or write failures; exit 2 is for command-line errors and for a summary record
// that does not exist.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: vornel-export [--csv [--decimals N]] [--tlm] [--record N]\n"
    "                     [--alarms [--limits FILE] [--gap MIN]] LOG...\n"
    "\n"
    "Decodes the VORNEL beacons of the logs into one record store (the logs in\n"
    "alphabetical order of their paths, without regard to case) and writes,\n"
    "beside the last log, the CSV table (--csv), the TLM report (--tlm) or both\n"
    "(the default). A LOG is a KISS log or a telemetry server's frame CSV or\n"
    "JSON, told apart by its content.\n"
    "\n"
    "  --decimals N  the decimals of the CSV table's values, 0 to 6 (default 1,\n"
    "              the table's fixed format)\n"
    "  --record N  the record the TLM summary shows (default 1)\n"
    "  --alarms    the alarm list of the logs as NAME-alarms.csv (alone: only it)\n"
    "  --limits FILE  limits.ini to raise alarms by (default: looked up as the\n"
    "              window does: beside the program, then in its settings folders)\n"
    "  --gap MIN   minutes after a return within which a crossing re-opens the\n"
    "              same alarm, 0 to 10080 (default 10)\n"
    "  --help      this text\n"
    "\n"
    "Numbers use the decimal separator of the user's locale (LC_ALL, LC_NUMERIC,\n"
    "LANG). An output never replaces a log, nor a file that is no earlier output\n"
    "of this program: it gets \"-records\" before its extension instead.\n"
    "Exit status: 0 when every log was read and every file written, 1 after any\n"
    "failure (a log not read whole: nothing is written), 2 for a wrong command\n"
    "line.\n";

// Filled from the command line. The optionals stay empty unless their option was given, which lets
// main tell a default from an explicit choice.
struct Options {
  bool csv = false;
  bool tlm = false;
  bool alarms = false;
  std::optional<std::string> limitsFile;
  std::optional<std::int64_t> gapMillis;
  std::optional<std::int64_t> decimals;
  std::int64_t record = 1;
  std::vector<std::string> logs;
};

// 64 bits on every platform (a long has 32 on Windows).
bool ParseRecordNumber(const std::string& text, std::int64_t& number) {
  // Only digits and signs get past this check, and strtoll must then use up the whole text, so
  // "1+2" and "+" fail there.
  if (text.empty() || text.find_first_not_of("0123456789-+") != std::string::npos) {
    return false;
  }
  char* end = nullptr;
  number = std::strtoll(text.c_str(), &end, 10);
  return end != nullptr && *end == '\0';
}

// Prints the message and the full usage text to stderr, and returns 2 for main to pass on.
int UsageError(const std::string& message) {
  std::cerr << "vornel-export: " << message << "\n" << kUsage;
  return kExitUsage;
}

// Beacons to the exports as they are decoded and into a store for the alarms,
// which take them in order of reception time.
class AlarmsAndExport final : public vornel::RecordSink {
 public:
  // `exporter` is null when only alarms are asked for; the store is fed in every case.
  AlarmsAndExport(vornel::RecordSink* exporter, vornel::RecordStore& store)
      : exporter_(exporter), store_(store) {}
  // The exporter sees each beacon first, in decoding order, and the store then keeps it for the
  // alarm list.
  void AppendBeacon(const std::uint8_t* data, const vornel::StampInForce& stamp) override {
    if (exporter_ != nullptr) {
      exporter_->AppendBeacon(data, stamp);
    }
    store_.AppendBeacon(data, stamp);
  }

 private:
  vornel::RecordSink* exporter_;
  vornel::RecordStore& store_;
};

// The /proc/self/exe link gives the program's real folder where it can be read; otherwise the
// folder of argument zero is used.
std::filesystem::path ProgramFolder(const std::string& argumentZero) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? vornel::PathFromUtf8(argumentZero).parent_path() : self.parent_path();
}

// The limits file: --limits, else limits.ini as the window finds it; none
// when it is not there (then no alarms).
std::optional<vornel::LimitsTable> ReadAlarmLimits(const Options& options, const std::string& argumentZero) {
  // --limits takes precedence; otherwise FindConfigFile is asked for limits.ini, starting from the
  // program's folder.
  const std::filesystem::path path = options.limitsFile
                                         ? vornel::PathFromUtf8(*options.limitsFile)
                                         : vornel::FindConfigFile(ProgramFolder(argumentZero), "limits.ini");
  // An empty path means no limits.ini was found, so an empty table is returned and the alarm list
  // is still written, with no limits to cross.
  if (path.empty()) {
    return vornel::LimitsTable{};
  }
  std::error_code ignored;
  // A given path that is missing or is not a regular file stops the run with exit 1, and the
  // message says which of the two it is.
  if (!std::filesystem::is_regular_file(path, ignored)) {
    std::cerr << "vornel-export: limits file " << vornel::Utf8FromPath(path) << " cannot be read: "
              << (std::filesystem::exists(path, ignored) ? "not a file" : "No such file or directory")
              << '\n';
    return std::nullopt;
  }
  const vornel::LimitsFile file = vornel::ReadLimitsFile(path);
  // A refusal rejects the whole file; other errors are only printed, and the limits that were read
  // are kept.
  if (const vornel::LimitsError* refusal = file.Refusal()) {
    std::cerr << "vornel-export: " << vornel::DescribeLimitsError(*refusal) << '\n';
    return std::nullopt;
  }
  for (const vornel::LimitsError& error : file.errors) {
    std::cerr << "vornel-export: " << vornel::DescribeLimitsError(error) << '\n';
  }
  return file.limits;
}

}  // namespace

int main(int argc, char** argv) {
  // Lives for the whole of main, so every message below goes through the console conversion.
  const vornel::Utf8Console console;
  std::setlocale(LC_ALL, "");
  // Read after setlocale, so the user's locale sets the decimal separator of the CSV, TLM and
  // alarm outputs.
  const std::string decimalSeparator = std::localeconv()->decimal_point;

  const std::vector<std::string> arguments = vornel::Utf8Arguments(argc, argv);
  Options options;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Any argument after "--", any argument that does not start with '-', and '-' on its own are
    // all log paths.
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      options.logs.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (argument == "--csv") {
      options.csv = true;
    } else if (argument == "--tlm") {
      options.tlm = true;
    } else if (argument == "--alarms") {
      options.alarms = true;
    } else if (argument == "--limits") {
      if (i + 1 >= arguments.size()) {
        return UsageError("--limits needs a file");
      }
      options.limitsFile = arguments[++i];
    } else if (argument == "--gap") {
      // The value is checked before i moves on, so a --gap at the end of the line and a --gap with
      // a bad value fail with the same message.
      if (i + 1 >= arguments.size() || !(options.gapMillis = vornel::ParseGapMillis(arguments[i + 1]))) {
        return UsageError("--gap " + vornel::GapValueNeeds());
      }
      ++i;
    } else if (argument == "--decimals") {
      std::int64_t decimals = 0;
      // --decimals -1 passes the character check but fails the range check.
      if (i + 1 >= arguments.size() || !ParseRecordNumber(arguments[i + 1], decimals) || decimals < 0 ||
          decimals > vornel::kMostCsvDecimals) {
        return UsageError("--decimals needs a whole number from 0 to " +
                          std::to_string(vornel::kMostCsvDecimals));
      }
      options.decimals = decimals;
      ++i;
    } else if (argument == "--record") {
      // Any 64-bit whole number is accepted here, even 0 or a negative one; whether that record
      // exists is checked after decoding.
      if (i + 1 >= arguments.size() || !ParseRecordNumber(arguments[i + 1], options.record)) {
        return UsageError("--record needs a whole number");
      }
      ++i;
    } else {
      return UsageError("unknown option " + argument);
    }
  }
  if (options.logs.empty()) {
    return UsageError("no log file given");
  }
  // Checked before the defaults are applied, so --limits or --gap without --alarms is an error
  // rather than being silently ignored.
  if ((options.limitsFile || options.gapMillis) && !options.alarms) {
    return UsageError("--limits and --gap go with --alarms");
  }
  // When no output is named, CSV and TLM are both written, but not alarms.
  if (!options.csv && !options.tlm && !options.alarms) {
    options.csv = options.tlm = true;
  }
  // Checked after the default is set, so --decimals on its own is accepted because the default
  // turns --csv on.
  if (options.decimals && !options.csv) {
    return UsageError("--decimals goes with the CSV table");
  }
  std::optional<vornel::LimitsTable> limits;
  // Limits are read before any log, so a bad limits file stops the run before any decoding.
  if (options.alarms && !(limits = ReadAlarmLimits(options, arguments.front()))) {
    return kExitFailure;
  }

  // Sorted first, so the outputs go beside the last log in sorted order, not the last one on the
  // command line.
  vornel::SortLogPaths(options.logs);
  std::vector<std::string> inputs = options.logs;
  // The limits file joins the inputs, so no output can take its path.
  if (options.limitsFile) {
    inputs.push_back(*options.limitsFile);
  }
  // The outputs go beside the last log, never over an input or a file not
  // of ours; they are written as the logs are decoded, so memory stays
  // small whatever their size, and dropped unless every log was read.
  vornel::StreamingExport::Options exportOptions;
  exportOptions.csv = options.csv;
  exportOptions.tlm = options.tlm;
  exportOptions.summaryRecord = options.record;
  exportOptions.csvDecimals = static_cast<int>(options.decimals.value_or(vornel::kCsvDecimals));
  vornel::StreamingExport exporter(options.logs.back(), exportOptions, decimalSeparator, inputs);

  vornel::RecordStore store;
  // With only --alarms, the exporter is left out of the chain and no beacon reaches it.
  AlarmsAndExport alarmsAndExport(options.csv || options.tlm ? &exporter : nullptr, store);
  vornel::KissDecoder decoder(options.alarms ? static_cast<vornel::RecordSink*>(&alarmsAndExport)
                                             : &exporter);
  // Counts the beacons of whichever sink the decoder feeds, to tell whether a log added any.
  const auto beaconsTaken = [&]() -> std::int64_t {
    return options.alarms ? store.RecordCount() : exporter.RecordCount();
  };
  bool failed = false;
  for (const std::string& log : options.logs) {
    // Each log becomes its own source in the store before it is decoded.
    store.BeginSource({vornel::SourceInfo::Kind::File, log});
    const std::uint64_t framesBefore = decoder.FramesRead();
    const std::int64_t beaconsBefore = beaconsTaken();
    const vornel::LogFileResult result = vornel::DecodeLogFile(vornel::PathFromUtf8(log), decoder);
    // Failures go to stderr, in the words the window would show.
    vornel::PrintDecodeFailure(result.file, "Open Error: ", "");
    vornel::PrintSkippedEntries(result.skipped, "vornel-export: ");
    // The "no beacons" note is printed only for logs that were read whole.
    if (result.file.complete() && beaconsTaken() == beaconsBefore) {
      const std::uint64_t frames = decoder.FramesRead() - framesBefore;
      std::cerr << "vornel-export: no VORNEL beacons in " << log << " (" << frames
                << (frames == 1 ? " frame read)\n" : " frames read)\n");
    }
    // Decoding continues after a failure, so every log's problems are reported before the run
    // stops.
    failed = failed || !result.file.complete();
  }
  if (failed) {
    // Finish(false) drops the outputs that were written while decoding.
    exporter.Finish(false);
    std::cerr << "vornel-export: not every log could be read whole; nothing written\n";
    return kExitFailure;
  }

  const std::int64_t count = exporter.RecordCount();
  // With zero records the check is skipped; otherwise the summary record must exist, and a missing
  // one ends the run with exit 2.
  if (options.tlm && count > 0 && !exporter.HasSummaryRecord()) {
    exporter.Finish(false);
    std::cerr << "vornel-export: record " << options.record << " does not exist: the logs hold records 1 to "
              << count << "\n";
    return kExitUsage;
  }
  // Each output's status goes to stdout when written and to stderr otherwise; a failure here sets
  // exit 1, but the alarms are still written.
  for (const vornel::ExportOutcome& outcome : exporter.Finish()) {
    (outcome.written ? std::cout : std::cerr) << outcome.statusText << '\n';
    failed = failed || !outcome.written;
  }
  if (options.alarms) {
    // Without --gap, the gap is kDefaultGapMinutes converted to milliseconds.
    vornel::AlarmList alarms(*limits,
                             options.gapMillis.value_or(vornel::kDefaultGapMinutes * vornel::kMinuteMillis));
    alarms.Recompute(store);
    alarms.Finish(nullptr);  // the logs are complete: their pending returns stand
    // Named like the other outputs: beside the last log and never over an input; an existing file
    // is replaced only if IsAlarmsCsvFile accepts it.
    const std::string path =
        vornel::OutputPathFor(options.logs.back(), "-alarms.csv", inputs, vornel::IsAlarmsCsvFile);
    const std::string error = vornel::WriteAlarmsCsv(path, alarms.Alarms(), decimalSeparator);
    (error.empty() ? std::cout : std::cerr)
        << path << (error.empty() ? " has been written" : " could not be written: ") << error << '\n';
    failed = failed || !error.empty();
  }
  return failed ? kExitFailure : 0;
}
