// vornel-report: a telemetry report of KISS and server logs as PDF: the
// period, records, stations, passes, statistics and alarms on the first
// page, then a page per channel with its plot. Runs without a display.
#include <QApplication>
#include <QDateTime>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/file_io.hpp"
#include "common/log_order.hpp"
#include "common/output_guard.hpp"
#include "config/config_places.hpp"
#include "config/gap_default.hpp"
#include "config/limits_file.hpp"
#include "kiss/kiss_decoder.hpp"
#include "report/report_model.hpp"
#include "serverlog/server_log_file.hpp"
#include "tools/decode_failure.hpp"
#include "tools/utf8_arguments.hpp"
#include "ui/common/path_text.hpp"
#include "ui/report_pdf/report_pdf.hpp"

namespace {

// Status 1 covers failures to read the limits or a log, an empty period and a failed write; main
// returns status 2 for command-line errors and for an --out that names an input.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The usage text goes to stdout for --help, and to stderr after each command-line error message.
constexpr const char* kUsage =
    "Usage: vornel-report [--from TIME] [--to TIME] [--channels LIST] [--limits FILE]\n"
    "                     [--gap MIN] [--out FILE.pdf] LOG...\n"
    "\n"
    "Writes a telemetry report of the logs as PDF: the period, the records, the\n"
    "stations, the passes, each channel's statistics and the alarms, then a page\n"
    "per channel with its plot and limit bands. A LOG is a KISS log or a\n"
    "telemetry server's frame CSV or JSON.\n"
    "\n"
    "  --from TIME     the first time of the period, YYYY-MM-DD[ hh:mm[:ss]] UTC\n"
    "  --to TIME       the last time of the period (a date alone: that whole day)\n"
    "  --channels LIST channel names as the window gives them, separated by commas\n"
    "                  (default: the channels with limits, else every channel)\n"
    "  --limits FILE   limits.ini (default: looked up as the window does)\n"
    "  --gap MIN       minutes between records that end a pass, 0 to 10080\n"
    "                  (default 10)\n"
    "  --out FILE.pdf  the report, never one of the inputs (default:\n"
    "                  NAME-report.pdf beside the last log, with \"-records\" before\n"
    "                  the extension where that is a log or no report of ours)\n"
    "  --help          this text\n"
    "\n"
    "Exit status: 0 when the report was written, 1 when a log or the limits\n"
    "could not be read, the period holds no record or the report could not be\n"
    "written (then nothing is written), 2 for a wrong command line or --out\n"
    "naming an input.\n";

// The parsed command line. `request` holds the period, channels, gap and limits that MakeReport
// reads. The two optionals stay empty unless their options are given. `logs` keeps command-line
// order until main sorts it.
struct Options {
  vornel::ReportRequest request;
  std::optional<std::string> limitsFile;
  std::optional<std::string> out;
  std::vector<std::string> logs;

  // The files read, which no output may replace.
  [[nodiscard]] std::vector<std::string> Inputs() const {
    // The list holds the --limits file only when that option was given. A limits.ini found by the
    // lookup in ReadLimits is not added.
    std::vector<std::string> inputs = logs;
    if (limitsFile) {
      inputs.push_back(*limitsFile);
    }
    return inputs;
  }
};

// Prints the message followed by the whole usage text, and returns 2 so that main can return the
// result directly.
int UsageError(const std::string& message) {
  std::cerr << "vornel-report: " << message << "\n" << kUsage;
  return kExitUsage;
}

// Prints only the message, with no usage text, and returns 1.
int Failure(const std::string& message) {
  std::cerr << "vornel-report: " << message << '\n';
  return kExitFailure;
}

// The command line into `options`; a message for a wrong one.
std::optional<std::string> ReadArguments(const std::vector<std::string>& arguments, Options& options,
                                         bool& help) {
  // Once "--" has been seen, every later argument is a log, even one that starts with '-'.
  bool optionsEnded = false;
  // The loop starts at 1 to skip the program name.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // An empty argument and a lone "-" are taken as log names, not as options.
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      options.logs.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // Help returns at once and leaves the rest unread, so the order matters. "--help --bogus"
    // prints help and exits with 0, but "--bogus --help" is a usage error.
    if (argument == "--help" || argument == "-h") {
      help = true;
      return std::nullopt;
    }
    const bool known = argument == "--from" || argument == "--to" || argument == "--channels" ||
                       argument == "--limits" || argument == "--gap" || argument == "--out";
    if (!known) {
      return "unknown option " + argument;
    }
    // Each known option takes the next argument as its value even if that argument starts with
    // '-'. For example, "--out --from" sets the output to "--from".
    if (i + 1 >= arguments.size()) {
      return argument + " needs a value";
    }
    const std::string& value = arguments[++i];
    // A repeated option replaces its earlier value, so the last one wins.
    if (argument == "--from" || argument == "--to") {
      const bool from = argument == "--from";
      // The PeriodEnd value tells the parser which end of the period it reads, so a bare date can
      // mean different instants for --from and for --to.
      const std::optional<std::int64_t> time =
          vornel::ParsePeriodEnd(value, from ? vornel::PeriodEnd::From : vornel::PeriodEnd::To);
      if (!time) {
        std::string message = argument;
        message += " needs a time YYYY-MM-DD[ hh:mm[:ss]], not \"";
        message += value;
        return message + "\"";
      }
      (from ? options.request.from : options.request.to) = time;
    } else if (argument == "--channels") {
      // The result holds either the channel indices or a ChannelListError that names the first
      // unknown channel.
      const auto channels = vornel::ParseChannelList(value);
      if (const auto* error = std::get_if<vornel::ChannelListError>(&channels)) {
        return "--channels: no channel is named \"" + error->name + "\"";
      }
      options.request.channels = std::get<std::vector<int>>(channels);
    } else if (argument == "--gap") {
      const std::optional<std::int64_t> millis = vornel::ParseGapMillis(value);
      if (!millis) {
        return "--gap " + vornel::GapValueNeeds();
      }
      // The gap is kept in the request as milliseconds in a double.
      options.request.gapMillis = static_cast<double>(*millis);
    } else if (argument == "--limits") {
      options.limitsFile = value;
    } else {
      // Only --out is left among the known options here.
      options.out = value;
    }
  }
  // These checks run after the loop, so a missing log or a reversed period is found only once
  // every option has been read.
  if (options.logs.empty()) {
    return std::string("no log file given");
  }
  // This check applies only when both ends were given. Equal times pass and form a period of one
  // instant.
  if (options.request.from && options.request.to && *options.request.from > *options.request.to) {
    return std::string("--from lies after --to");
  }
  return std::nullopt;
}

// --limits, else limits.ini as the window finds it (none there: no limits),
// into the request; a message when the file is not there, not readable or
// not text.
std::optional<std::string> ReadLimits(Options& options) {
  // An explicit --limits path is used as given. Otherwise limits.ini is looked up from the
  // application directory, and an empty result means no limits rather than an error.
  const std::filesystem::path path =
      options.limitsFile
          ? vornel::PathFromUtf8(*options.limitsFile)
          : vornel::FindConfigFile(
                vornel::PathFromUtf8(vornel::LocalPath(QCoreApplication::applicationDirPath())),
                "limits.ini");
  if (path.empty()) {
    return std::nullopt;
  }
  // The error_code overloads keep the filesystem calls from throwing. A failed query reads as "not
  // a regular file" or "does not exist".
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) {
    return "limits file " + vornel::Utf8FromPath(path) + " cannot be read: " +
           (std::filesystem::exists(path, ignored) ? "not a file" : "No such file or directory");
  }
  const vornel::LimitsFile file = vornel::ReadLimitsFile(path);
  // A refusal ends the run. The lesser errors after it are only warned about, and whatever limits
  // the file did yield are still used.
  if (const vornel::LimitsError* refusal = file.Refusal()) {
    return vornel::DescribeLimitsError(*refusal);
  }
  for (const vornel::LimitsError& error : file.errors) {
    std::cerr << "vornel-report: " << vornel::DescribeLimitsError(error) << '\n';
  }
  options.request.limits = file.limits;
  options.request.limitsFile = vornel::Utf8FromPath(path);
  return std::nullopt;
}

// Every log into `store`, as the window opens them; false after a log that
// could not be read whole (said on stderr).
bool ReadLogs(const std::vector<std::string>& logs, vornel::RecordStore& store) {
  // One decoder serves all logs in turn. Each log gets its own batch, tagged as a file source with
  // the log's name.
  vornel::KissDecoder decoder;
  for (const std::string& log : logs) {
    vornel::RecordBatch records(vornel::SourceInfo{vornel::SourceInfo::Kind::File, log});
    // The sink points at the current batch only while that log decodes, and is cleared before the
    // batch is moved into the store.
    decoder.SetRecordSink(&records);
    const vornel::LogFileResult result = vornel::DecodeLogFile(
        vornel::PathFromUtf8(log), decoder, [&records](std::uint32_t observer, const std::string& name) {
          records.BeginObserver(observer, name);
        });
    decoder.SetRecordSink(nullptr);
    vornel::PrintSkippedEntries(result.skipped, "vornel-report: ");
    // A log that could not be opened, with an OS error number, gets that system reason. Any other
    // incomplete decode is described by PrintDecodeFailure.
    if (result.file.outcome == vornel::DecodeFileResult::Outcome::NotOpened && result.file.errorNumber != 0) {
      std::cerr << "vornel-report: " << log
                << " cannot be read: " << vornel::ErrorReason(result.file.errorNumber) << '\n';
      // The first failing log stops the loop, leaving the store partly filled. main then writes
      // nothing.
      return false;
    }
    if (!result.file.complete()) {
      vornel::PrintDecodeFailure(result.file, "vornel-report: ", "vornel-report: ");
      return false;
    }
    // The batch is sealed before the store takes it by move.
    records.Seal();
    store.Append(std::move(records));
  }
  return true;
}

// Chooses the wording for an empty report by whether either end of the period was given. With
// neither, the logs themselves hold no timed record.
std::string PeriodDescription(const Options& options) {
  if (!options.request.from && !options.request.to) {
    return "the logs hold no record with a reception time";
  }
  return "no record with a reception time lies in the period";
}

}  // namespace

int main(int argc, char** argv) {
  // Kept alive for the whole of main.
  const vornel::Utf8Console console;
  // No display needed: Qt's offscreen platform unless the user chose one.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    // An existing QT_QPA_PLATFORM setting is never overridden.
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // The arguments are read as UTF-8 strings before parsing.
  const std::vector<std::string> arguments = vornel::Utf8Arguments(argc, argv);
  Options options;
  bool help = false;
  // A usage error takes precedence over the help flag, because ReadArguments returns before
  // setting it.
  if (const std::optional<std::string> wrong = ReadArguments(arguments, options, help)) {
    return UsageError(*wrong);
  }
  if (help) {
    std::cout << kUsage;
    return 0;
  }
  // The check runs before anything is read, so refusing a clobbering --out costs no work.
  // Comparing with limitsFile picks the wording.
  if (const auto input = options.out ? vornel::InputNamedBy(*options.out, options.Inputs()) : std::nullopt) {
    std::cerr << "vornel-report: " << *options.out << " is the "
              << (*input == options.limitsFile ? "limits file " : "input log ") << *input
              << "; it would be overwritten, so nothing was written\n";
    return kExitUsage;
  }
  // The application object is made only after the command line is accepted, so --help and usage
  // errors never start Qt.
  const QApplication application(argc, argv);
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "");
  // The locale's decimal separator is taken after setlocale and handed to the report through
  // ReportPaper.
  const std::string decimalSeparator = std::localeconv()->decimal_point;

  // The limits are read before the logs, so a bad limits file fails before any log is decoded.
  if (const std::optional<std::string> error = ReadLimits(options)) {
    return Failure(*error);
  }

  // The logs are sorted before reading. The default output name then follows the last log in
  // sorted order, not the last one on the command line.
  vornel::SortLogPaths(options.logs);
  vornel::RecordStore store;
  if (!ReadLogs(options.logs, store)) {
    return Failure("not every log could be read whole; nothing written");
  }
  // Records are indexed by reception time. CatchUp brings the index level with everything the
  // store holds before MakeReport uses it.
  vornel::TimeIndex index(vornel::TimeAxis::Reception);
  index.CatchUp(store);
  const vornel::ReportResult result = vornel::MakeReport(store, index, options.request);
  // Any outcome other than Made ends with status 1, and no file is written.
  if (result.outcome != vornel::ReportResult::Outcome::Made) {
    return Failure("nothing to report: " + PeriodDescription(options));
  }
  // Without --out, the name is derived from the last log. The inputs and IsReportPdfFile let
  // OutputPathFor avoid replacing a log or a file that is not one of our reports.
  const std::string path = options.out ? *options.out
                                       : vornel::OutputPathFor(options.logs.back(), "-report.pdf",
                                                               options.Inputs(), vornel::IsReportPdfFile);
  // The current time in epoch milliseconds goes to the paper along with the separator.
  const vornel::ReportPaper paper{decimalSeparator, static_cast<double>(QDateTime::currentMSecsSinceEpoch())};
  // An empty string means the PDF was written.
  const std::string error = vornel::WriteReportPdf(path, store, index, result.report, paper);
  if (!error.empty()) {
    return Failure(path + " could not be written: " + error);
  }
  std::cout << path << " has been written\n";
  return 0;
}
