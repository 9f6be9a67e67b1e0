// vornel-genlog: writes a deterministic synthetic KISS log of VORNEL beacons.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/atomic_file.hpp"
#include "tools/log_generator.hpp"
#include "tools/utf8_arguments.hpp"

namespace {

constexpr const char* kUsage =
    "Usage: vornel-genlog [options] OUT\n"
    "\n"
    "Writes a synthetic KISS log of VORNEL beacons to OUT: passes of beacons a few\n"
    "seconds apart, each after a reception time stamp, with battery and\n"
    "temperature curves over the orbit and some frames of other stations.\n"
    "The same options always give the same bytes.\n"
    "\n"
    "  --beacons N     number of beacons (default 100)\n"
    "  --seed N        random seed (default 1)\n"
    "  --start SECONDS reception time of the first beacon, seconds since 1970 UTC\n"
    "  --stamps KIND   text (default), binary or none\n"
    "  --stamp-every N a time stamp before every N-th beacon only (default 1)\n"
    "  --foreign N     one frame of another station per N beacons, 0 for none (default 10)\n"
    "  --pass N        beacons per pass (default 120)\n"
    "  --server-csv    the same frames as a telemetry server's frame CSV lists\n"
    "                  them (newest first, three observers taking turns)\n";

// Accepts a base-10 number only when at least one character was consumed, nothing follows it and
// it is not negative: "12" gives 12, "12x" stops at 'x' and fails, "" fails because end stays at
// the start, and "-3" parses but fails the value >= 0 test.
bool ParseNumber(const std::string& text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return end != text.c_str() && *end == '\0' && value >= 0;
}

// Every command-line error ends here with exit status 2, after the reason and the full usage text
// on stderr.
int Usage(const std::string& message) {
  std::cerr << "vornel-genlog: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const vornel::Utf8Console console;
  vornel::LogGeneratorOptions options;
  const std::vector<std::string> arguments = vornel::Utf8Arguments(argc, argv);
  std::string outPath;
  bool serverCsv = false;
  // Starts at 1 to skip the program name; a repeated option simply assigns again, so its last
  // value wins.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--server-csv") {
      serverCsv = true;
      continue;
    }
    // --help stops at once with status 0, but only if no earlier argument already ended the run
    // with an error.
    if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    }
    // These options consume the next argument, whatever it looks like, so "--seed -1" takes "-1"
    // as the value and ParseNumber then rejects it.
    const bool takesValue = argument == "--beacons" || argument == "--seed" || argument == "--start" ||
                            argument == "--stamps" || argument == "--foreign" || argument == "--pass" ||
                            argument == "--stamp-every";
    if (takesValue) {
      if (i + 1 >= arguments.size()) {
        return Usage(argument + " needs a value");
      }
      // Pre-incrementing i consumes the value, so the loop never treats it as an option or the
      // output path.
      const std::string& value = arguments[++i];
      long long number = 0;
      if (argument == "--stamps") {
        const std::string& kind = value;
        if (kind == "text") {
          options.stamps = vornel::StampStyle::Text;
        } else if (kind == "binary") {
          options.stamps = vornel::StampStyle::Binary;
        } else if (kind == "none") {
          options.stamps = vornel::StampStyle::None;
        } else {
          return Usage("--stamps takes text, binary or none");
        }
      } else if (!ParseNumber(value, number)) {
        return Usage(argument + " needs a whole number of 0 or more");
      } else if (argument == "--beacons") {
        options.beacons = static_cast<std::uint64_t>(number);
      } else if (argument == "--seed") {
        options.seed = static_cast<std::uint64_t>(number);
      } else if (argument == "--start") {
        options.startUnixSeconds = number;
      } else if (argument == "--foreign") {
        options.beaconsPerForeignFrame = static_cast<int>(number);
      } else if (argument == "--stamp-every") {
        // ParseNumber lets 0 through, but a stamp before every 0th beacon has no meaning, so 0 is
        // refused here.
        if (number < 1) {
          return Usage("--stamp-every needs a whole number of 1 or more");
        }
        options.beaconsPerStamp = static_cast<int>(number);
      } else {
        options.beaconsPerPass = static_cast<int>(number);
      }
    } else if (!argument.empty() && argument[0] == '-') {
      return Usage("unknown option " + argument);
    } else if (outPath.empty()) {
      outPath = argument;
    } else {
      return Usage("only one output file");
    }
  }
  if (outPath.empty()) {
    return Usage("no output file given");
  }
  // Each generator streams its output in pieces through the callback into the writer; success is
  // decided only by Commit's result.
  vornel::AtomicFileWriter writer(outPath);
  const auto write = [&writer](std::string_view piece) { writer.Write(piece); };
  if (serverCsv) {
    vornel::GenerateServerCsv(options, write);
  } else {
    vornel::GenerateLog(options, write);
  }
  // On failure the writer's error() gives the reason, and the program exits with status 1.
  if (!writer.Commit()) {
    std::cerr << "vornel-genlog: " << outPath << " could not be written: " << writer.error() << '\n';
    return 1;
  }
  std::cout << outPath << " has been written\n";
  return 0;
}
