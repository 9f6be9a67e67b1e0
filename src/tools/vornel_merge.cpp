// vornel-merge: the logs of several ground stations as one KISS log, every
// beacon once, in order of reception time.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/atomic_file.hpp"
#include "common/file_io.hpp"
#include "common/output_guard.hpp"
#include "export/merge.hpp"
#include "kiss/kiss_framing.hpp"
#include "kiss/log_reader.hpp"
#include "serverlog/log_kind.hpp"
#include "tools/decode_failure.hpp"
#include "tools/utf8_arguments.hpp"

namespace {

namespace fs = std::filesystem;

// Status 1 means a log could not be read whole or an output could not be written; status 2 means a
// wrong command line or an output that names a log.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr std::int64_t kMinuteMillis = 60000;
// Windows must be below 2^32 minutes, so a window converted to milliseconds stays below about
// 2.6e14, well inside int64.
constexpr std::int64_t kMaxWindowMinutes = std::int64_t{1} << 32U;

constexpr const char* kUsage =
    "Usage: vornel-merge [--window MIN] [--report FILE] OUT.kss [--station NAME] LOG...\n"
    "\n"
    "Writes the frames of the KISS logs of several ground stations as one log:\n"
    "the frames without a reception time first, in the order read, then every\n"
    "other frame in order of reception time, each after a binary time stamp of\n"
    "its own. A beacon heard more than once (the same bytes within the window)\n"
    "is written once, with its earliest reception time. A LOG may also be a\n"
    "telemetry server's frame CSV or JSON (told by its content): its stations\n"
    "are its observers, and --station does not apply to it.\n"
    "\n"
    "  --window MIN    reception times at most MIN whole minutes apart make\n"
    "                  equal bytes one beacon (default 10)\n"
    "  --report FILE   a CSV table of the kept beacons: reception time,\n"
    "                  on-board time, stations that heard it, spread of\n"
    "                  their reception times in ms\n"
    "  --station NAME  the station of the logs after it (default: the name of\n"
    "                  each log's folder)\n"
    "  --help          this text\n"
    "\n"
    "OUT.kss and the report are replaced where they exist, but never a log.\n"
    "Exit status: 0 when every log was read and the files written, 1 after any\n"
    "failure (then nothing is written), 2 for a wrong command line (such as an\n"
    "output that is one of the logs).\n";

struct Input {
  std::string path;
  std::string station;
};

struct Options {
  // The default window is stored in milliseconds and shown here in whole minutes.
  std::int64_t windowMinutes = vornel::kDefaultMergeWindowMillis / kMinuteMillis;
  std::string report;
  std::string output;
  std::vector<Input> inputs;
};

int UsageError(const std::string& message) {
  std::cerr << "vornel-merge: " << message << "\n" << kUsage;
  return kExitUsage;
}

bool ParseMinutes(const std::string& text, std::int64_t& minutes) {
  // Digits only, so signs, spaces and empty text are refused; at most 10 digits, so stoll cannot
  // overflow. "4294967295" is accepted and "4294967296" (2^32) is refused.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  minutes = std::stoll(text);
  return minutes < kMaxWindowMinutes;
}

// Empty when `name` can stand in the report's station field, else why not.
std::string StationNameProblem(const std::string& name) {
  if (name.empty()) {
    return "is empty";
  }
  for (const char c : name) {
    if (c == ';' || c == ',') {
      return std::string("holds a '") + c + "' (the report separates fields with ';' and stations with ',')";
    }
    // Control characters are bytes below 0x20 and DEL; bytes of 0x80 and above, such as UTF-8,
    // pass.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return "holds a control character";
    }
  }
  return {};
}

// The exit status when the program ends here (help, a wrong command line);
// none when it goes on.
std::optional<int> ParseCommandLine(const std::vector<std::string>& argv, Options& options) {
  // A --station name applies to every log after it until the next --station.
  std::string station;  // empty: each log's folder
  bool optionsEnded = false;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& argument = argv[i];
    const bool hasValue = i + 1 < argv.size();
    // The first non-option argument is the output and every later one is a log; "-" and everything
    // after "--" count as file names.
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      if (options.output.empty()) {
        options.output = argument;
      } else {
        // The station is fixed when the log is named, either the current --station or the log's
        // folder name.
        options.inputs.push_back({argument, station.empty() ? vornel::LogFolderName(argument) : station});
      }
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (argument == "--window") {
      // hasValue is checked first, so argv[i + 1] is read only when it exists.
      if (!hasValue || !ParseMinutes(argv[i + 1], options.windowMinutes)) {
        return UsageError("--window needs a whole number of minutes");
      }
      ++i;
    } else if (argument == "--report") {
      if (!hasValue || argv[i + 1].empty()) {
        return UsageError("--report needs a file name");
      }
      options.report = argv[++i];
    } else if (argument == "--station") {
      if (!hasValue) {
        return UsageError("--station needs a name");
      }
      station = argv[++i];
      // A name given with --station is checked at once, before any log it applies to.
      if (const std::string problem = StationNameProblem(station); !problem.empty()) {
        std::string message = "--station name \"";
        message += station;
        message += "\" ";
        message += problem;
        return UsageError(message);
      }
    } else {
      return UsageError("unknown option " + argument);
    }
  }
  if (options.output.empty()) {
    return UsageError("no output file given");
  }
  if (options.inputs.empty()) {
    return UsageError("no log file given");
  }
  // Folder-derived names can be checked only after parsing; logs that are not KISS are skipped
  // because their observers serve as their stations.
  for (const Input& input : options.inputs) {
    if (vornel::LogKindOfFile(vornel::PathFromUtf8(input.path)) != vornel::LogKind::Kiss) {
      continue;  // its observers are its stations
    }
    if (const std::string problem = StationNameProblem(input.station); !problem.empty()) {
      return UsageError("the station of " + input.path + " (its folder's name \"" + input.station + "\") " +
                        problem + "; name it with --station");
    }
  }
  return std::nullopt;
}

// Refuses outputs that would overwrite a log being read, or each other.
bool OutputsAreFree(const Options& options) {
  // The report must also differ from the output log, and both are checked against every input log.
  std::vector<std::string> outputs = {options.output};
  if (!options.report.empty()) {
    if (vornel::SamePlace(options.report, options.output)) {
      std::cerr << "vornel-merge: the report " << options.report << " is the output log " << options.output
                << "; nothing written\n";
      return false;
    }
    outputs.push_back(options.report);
  }
  std::vector<std::string> logs;
  for (const Input& input : options.inputs) {
    logs.push_back(input.path);
  }
  for (const std::string& output : outputs) {
    if (const std::optional<std::string> log = vornel::InputNamedBy(output, logs)) {
      std::cerr << "vornel-merge: " << output << " is the input log " << *log
                << "; it would be overwritten, so nothing was written\n";
      return false;
    }
  }
  return true;
}

// The report flag chooses which table the merger writes; Commit is called only when the write
// itself succeeded.
bool Write(const std::string& path, const std::string& what, const vornel::LogMerger& merger, bool report) {
  vornel::AtomicFileWriter writer(path);
  const bool written = report ? merger.WriteReport(writer) : merger.WriteLog(writer);
  if (!written || !writer.Commit()) {
    std::cerr << "vornel-merge: " << what << ' ' << path << " could not be written: " << writer.error()
              << '\n';
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const vornel::Utf8Console console;
  Options options;
  if (const std::optional<int> status = ParseCommandLine(vornel::Utf8Arguments(argc, argv), options)) {
    return *status;
  }
  if (!OutputsAreFree(options)) {
    return kExitUsage;
  }

  // The window is converted from minutes to milliseconds for the merger.
  vornel::LogMerger merger(options.windowMinutes * kMinuteMillis);
  std::uint64_t bytes = 0;
  for (const Input& input : options.inputs) {
    std::error_code unknown;
    // The non-throwing overload is used: a log whose size cannot be read adds 0, since the sum
    // only sizes the reservation.
    const std::uintmax_t size = fs::file_size(vornel::PathFromUtf8(input.path), unknown);
    bytes += unknown ? 0 : size;
  }
  merger.Reserve(bytes);
  bool failed = false;
  // Every log is read even after a failure, so each failure is reported before the run stops.
  for (const Input& input : options.inputs) {
    const vornel::LogFileResult result = merger.AddLog(vornel::PathFromUtf8(input.path), input.station);
    // Failures go to stderr, naming the log.
    vornel::PrintDecodeFailure(result.file, "vornel-merge: cannot open a log: ", "vornel-merge: ");
    vornel::PrintSkippedEntries(result.skipped, "vornel-merge: ");
    failed = !result.file.complete() || failed;
  }
  if (failed) {
    std::cerr << "vornel-merge: not every log could be read whole; nothing written\n";
    return kExitFailure;
  }
  // Merging happens only after every log has been added and read whole.
  merger.Merge();

  for (const vornel::MergeInputSummary& input : merger.inputs()) {
    std::cout << input.name << " (" << input.station << "): " << input.frames << " frames, " << input.beacons
              << " beacons, " << input.duplicates << " duplicates of beacons already seen, " << input.onlyHere
              << " beacons heard only here\n";
    if (input.tooLong > 0) {
      std::cerr << "vornel-merge: " << input.name << ": " << input.tooLong << " frames longer than "
                << vornel::kMaxKeptFrameLength << " bytes dropped\n";
    }
  }
  // The report is written only after the merged log was written successfully.
  if (!Write(options.output, "the merged log", merger, false) ||
      (!options.report.empty() && !Write(options.report, "the report", merger, true))) {
    return kExitFailure;
  }
  std::cout << merger.UntimedFrames() << " frames without a reception time, written first\n";
  std::cout << options.output << " has been written: " << merger.KeptFrames() << " frames, "
            << merger.KeptBeacons() << " beacons\n";
  if (!options.report.empty()) {
    std::cout << options.report << " has been written\n";
  }
  return 0;
}
