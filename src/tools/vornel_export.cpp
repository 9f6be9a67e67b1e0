// vornel-export: decodes KISS logs and writes the CSV table and the TLM report
// exactly as the window's menu commands would right after opening the logs.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "common/log_order.hpp"
#include "export/exports.hpp"
#include "kiss/kiss_decoder.hpp"
#include "kiss/log_reader.hpp"
#include "serverlog/server_log_file.hpp"
#include "tools/decode_failure.hpp"
#include "tools/utf8_arguments.hpp"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: vornel-export [--csv] [--tlm] [--record N] LOG...\n"
    "\n"
    "Decodes the VORNEL beacons of the logs into one record store (the logs in\n"
    "alphabetical order of their paths, without regard to case) and writes,\n"
    "beside the last log, the CSV table (--csv), the TLM report (--tlm) or both\n"
    "(the default). A LOG is a KISS log or a telemetry server's frame CSV or\n"
    "JSON, told apart by its content.\n"
    "\n"
    "  --record N  the record the TLM summary shows (default 1)\n"
    "  --help      this text\n"
    "\n"
    "Numbers use the decimal separator of the user's locale (LC_ALL, LC_NUMERIC,\n"
    "LANG). Exit status: 0 when every log was read and every file written, 1\n"
    "after any failure, 2 for a wrong command line.\n";

struct Options {
  bool csv = false;
  bool tlm = false;
  std::int64_t record = 1;
  std::vector<std::string> logs;
};

// 64 bits on every platform (a long has 32 on Windows).
bool ParseRecordNumber(const std::string& text, std::int64_t& number) {
  if (text.empty() || text.find_first_not_of("0123456789-+") != std::string::npos) {
    return false;
  }
  char* end = nullptr;
  number = std::strtoll(text.c_str(), &end, 10);
  return end != nullptr && *end == '\0';
}

int UsageError(const std::string& message) {
  std::cerr << "vornel-export: " << message << "\n" << kUsage;
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const vornel::Utf8Console console;
  std::setlocale(LC_ALL, "");
  const std::string decimalSeparator = std::localeconv()->decimal_point;

  const std::vector<std::string> arguments = vornel::Utf8Arguments(argc, argv);
  Options options;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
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
    } else if (argument == "--record") {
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
  if (!options.csv && !options.tlm) {
    options.csv = options.tlm = true;
  }

  vornel::SortLogPaths(options.logs);
  // The outputs go beside the last log, never over one of the logs; they
  // are written as the logs are decoded, so memory stays small whatever
  // their size.
  vornel::StreamingExport::Options exportOptions;
  exportOptions.csv = options.csv;
  exportOptions.tlm = options.tlm;
  exportOptions.summaryRecord = options.record;
  vornel::StreamingExport exporter(options.logs.back(), exportOptions, decimalSeparator, options.logs);

  vornel::KissDecoder decoder(&exporter);
  bool failed = false;
  for (const std::string& log : options.logs) {
    const vornel::LogFileResult result = vornel::DecodeLogFile(vornel::PathFromUtf8(log), decoder);
    // Failures go to stderr, in the words the window would show.
    vornel::PrintDecodeFailure(result.file, "Open Error: ", "");
    vornel::PrintSkippedEntries(result.skipped, "vornel-export: ");
    failed = failed || !result.file.complete();
  }

  const std::int64_t count = exporter.RecordCount();
  if (count > 0 && !exporter.HasSummaryRecord()) {
    exporter.Finish(false);
    std::cerr << "vornel-export: record " << options.record << " does not exist: the logs hold records 1 to "
              << count << "\n";
    return kExitUsage;
  }
  for (const vornel::ExportOutcome& outcome : exporter.Finish()) {
    (outcome.written ? std::cout : std::cerr) << outcome.statusText << '\n';
    failed = failed || !outcome.written;
  }
  return failed ? kExitFailure : 0;
}
