// vornel-live's options: the command line, live.conf, and which wins.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "tools/live_options.hpp"

namespace vornel {
namespace {

using testing::TempFolder;
using testing::WriteFile;
using Outcome = LiveOptionsResult::Outcome;

// What a run would use, as one line.
std::string Used(const LiveOptions& options) {
  // Builds one line from the parsed link: "host:port", the kiss-port or "any" when none is set,
  // the folder or "default" unless folderGiven, " csv" only when set, the free-space floor in
  // whole MiB by integer division (209715200 bytes gives "min 200"), and the sharing and http
  // parts only when they hold a value. One string per case shows every field at once when a
  // comparison fails.
  return options.link.host.toStdString() + ":" + std::to_string(options.link.port) + " kiss-port " +
         (options.link.kissPort ? std::to_string(*options.link.kissPort) : std::string("any")) + " dir " +
         (options.folderGiven ? options.link.recordingFolder.string() : std::string("default")) +
         (options.csv ? " csv" : "") + " min " +
         std::to_string(options.link.minimumFreeBytes / (1024 * 1024)) +
         (options.link.forwarding ? " sharing as " + options.link.forwarding->station.callsign : "") +
         (options.http ? " http " + options.http->host + " " + std::to_string(options.http->port) : "");
}

// A station's values for sharing, right.
constexpr const char* kStation = "norad = 99999\ncallsign = N0CALL\nlat = 50.08\nlon = 14.42\n";

// Each case writes an optional user live.conf beside a fixed system one, parses the case's
// arguments and compares what a run would use, so file values, defaults and command-line overrides
// are checked together.
TEST(LiveOptions, TheFileTheCommandLineAndWhichWins) {
  // One row: the user's live.conf text, the command-line arguments and the expected Used() line.
  struct Case {
    std::string file;  // live.conf in the user's folder; none when empty
    std::vector<std::string> arguments;
    std::string used;
  };
  const std::vector<Case> cases = {
      {"", {}, "127.0.0.1:7 kiss-port any dir default min 200"},  // the system's file
      {"# station\nhost = tnc.local\nport=8100\nkiss-port = 3\nrecord-dir = /srv/rx\ncsv = yes\nmin-free-mb "
       "= 50\n",
       {},
       "tnc.local:8100 kiss-port 3 dir /srv/rx csv min 50"},
      {"host = tnc.local\nport = 8100\ncsv = true\n",
       {"--port", "9000", "--host", "other"},
       "other:9000 kiss-port any dir default csv min 200"},
      {"csv = false\n", {"--csv"}, "127.0.0.1:8001 kiss-port any dir default csv min 200"},
      {"port = 1\nport = 2\n", {}, "127.0.0.1:2 kiss-port any dir default min 200"},
      {"http = 8080\n", {}, "127.0.0.1:8001 kiss-port any dir default min 200 http 127.0.0.1 8080"},
      {"http = 8080\n",
       {"--http", "[::]:9100"},
       "127.0.0.1:8001 kiss-port any dir default min 200 http :: 9100"},
      // Sharing switched off with the station still set is no error.
      {std::string("forward = false\n") + kStation + "sids-url = https://example.org/api/\n",
       {},
       "127.0.0.1:8001 kiss-port any dir default min 200"},
      {std::string("forward = true\n") + kStation,
       {},
       "127.0.0.1:8001 kiss-port any dir default min 200 sharing as N0CALL"},
      {std::string("forward = false\n") + kStation,
       {"--forward"},
       "127.0.0.1:8001 kiss-port any dir default min 200 sharing as N0CALL"},
      {std::string("forward = true\nforward = false\n") + kStation,
       {},
       "127.0.0.1:8001 kiss-port any dir default min 200"},
  };
  for (const Case& c : cases) {
    // Failures are labelled with the case's file text, the only field that tells most rows apart.
    SCOPED_TRACE(c.file);
    // Fresh folders for each case, so no live.conf from an earlier case can be found.
    const TempFolder user;
    const TempFolder system;
    if (!c.file.empty()) {
      WriteFile(user / "live.conf", c.file);
    }
    // Written for every case, yet port 7 appears only in the row without a user file: a user
    // live.conf hides the system one entirely, even when it sets no port, rather than being merged
    // with it.
    WriteFile(system / "live.conf", "port = 7\n");  // found only where the user's folder has none
    // The user folder is listed before the system folder, which is the order the lookup above
    // relies on.
    const LiveOptionsResult result = ParseLiveOptions(c.arguments, {user.path(), system.path()});
    // Stops this case before Used() reads the options of a failed parse; the parser's message
    // explains why.
    ASSERT_EQ(result.outcome, Outcome::Run) << result.message;
    EXPECT_EQ(Used(result.options), c.used);
  }
}

// Each case names a file explicitly with --config and checks the outcome and the exact message,
// with the file's path and line number for file errors.
TEST(LiveOptions, WrongLinesAndOptionsAreNamed) {
  struct Case {
    std::string file;
    std::vector<std::string> arguments;
    Outcome outcome;
    std::string message;  // "FILE" stands for the file's path
  };
  const std::vector<Case> cases = {
      {"port = 8001\nfrobnicate = 1\n", {}, Outcome::WrongConfigFile, "FILE:2: unknown key \"frobnicate\""},
      {"\n\nport = 99999\n",
       {},
       Outcome::WrongConfigFile,
       "FILE:3: port needs a number from 1 to 65535, not \"99999\""},
      {"kiss-port = x\n",
       {},
       Outcome::WrongConfigFile,
       "FILE:1: kiss-port needs a number from 0 to 15, not \"x\""},
      {"config = other.conf\n", {}, Outcome::WrongConfigFile, "FILE:1: unknown key \"config\""},
      {"http = ::1:8080\n",
       {},
       Outcome::WrongConfigFile,
       "FILE:1: http needs [ADDRESS:]PORT (an IPv6 address in brackets), not \"::1:8080\""},
      // The command line's value replaces a wrong one in the file, which is never read.
      {"port = 99999\n", {"--port", "8001"}, Outcome::Run, ""},
      {"",
       {"--min-free-mb", "-1"},
       Outcome::WrongCommandLine,
       "--min-free-mb needs a number of megabytes from 0 to 1000000000"},
      {"", {"--port"}, Outcome::WrongCommandLine, "unknown or incomplete option --port"},
      // The station's values, named with their line whether sharing is on or not.
      {"forward = true\nnorad = 99999\ncallsign = OK1 ABC\n",
       {},
       Outcome::WrongConfigFile,
       "FILE:3: the callsign \"OK1 ABC\" is not 3 to 10 letters, digits, '-' or '/'"},
      {"forward = false\nlat = 50,08\n",
       {},
       Outcome::WrongConfigFile,
       "FILE:2: the latitude \"50,08\" is not a number of degrees from -90 to 90"},
      {"sids-url = htps://db.example.org\n",
       {},
       Outcome::WrongConfigFile,
       "FILE:1: the server URL \"htps://db.example.org\" is not an http:// or https:// address"},
      {"\nforward = true\nnorad = 99999\n",
       {},
       Outcome::WrongConfigFile,
       "FILE:2: forward = true, but the callsign is missing"},
      {"",
       {"--callsign", "N0CALL"},
       Outcome::WrongCommandLine,
       "--norad, --callsign, --lat, --lon and --sids-url need --forward"},
      {std::string("forward = true\n") + kStation,
       {"--lon", "200"},
       Outcome::WrongCommandLine,
       "the longitude \"200\" is not a number of degrees from -180 to 180"},
      {"", {"--help"}, Outcome::Help, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case gets its own folder, so the path in the messages differs between cases.
    const TempFolder folder;
    const std::string file = folder / "station.conf";
    WriteFile(file, c.file);
    // --config comes first and the case's arguments after it, so every case reads exactly this
    // file.
    std::vector<std::string> arguments = {"--config", file};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // An empty folder list means no user or system live.conf is searched; only the --config file
    // is read.
    const LiveOptionsResult result = ParseLiveOptions(arguments, {});
    EXPECT_EQ(result.outcome, c.outcome);
    std::string expected = c.message;
    // rfind at position 0 is a prefix test: "FILE:2: ..." becomes "/tmp/.../station.conf:2: ...",
    // while command-line messages, which have no path, are compared unchanged.
    if (expected.rfind("FILE", 0) == 0) {
      expected.replace(0, 4, file);
    }
    EXPECT_EQ(result.message, expected);
  }
  // A --config path that cannot be opened is a file error whose message is the path followed by
  // the system's error text in parentheses.
  const LiveOptionsResult missing = ParseLiveOptions({"--config", "/nonexistent/live.conf"}, {});
  EXPECT_EQ(missing.outcome, Outcome::WrongConfigFile);
  EXPECT_EQ(missing.message, "/nonexistent/live.conf: cannot be read (No such file or directory)");
}

TEST(LiveOptions, TheExampleFileIsReadWithoutError) {
  // The example live.conf that is shipped must parse with no change, so a new key or rule that
  // breaks it fails here.
  const std::string example = std::string(VORNEL_EXAMPLES_DIR) + "/live.conf";
  const LiveOptionsResult result = ParseLiveOptions({"--config", example}, {});
  ASSERT_EQ(result.outcome, Outcome::Run) << result.message;
  // The example is expected to leave the port at 8001.
  EXPECT_EQ(result.options.link.port, 8001);
}

// The serial link a run would use, as one line; "tcp" for none.
std::string SerialUsed(const LiveOptions& options) {
  // No serial settings means the link is TCP, so only host and port are shown.
  if (!options.link.serial) {
    return "tcp " + options.link.host.toStdString() + ":" + std::to_string(options.link.port);
  }
  const SerialLinkSettings& serial = *options.link.serial;
  std::string init;
  // Carriage returns become "<CR>" so an expected init text stays readable on one line; every
  // other byte is copied as it is.
  for (const char c : serial.initBytes) {
    init += c == '\r' ? std::string("<CR>") : std::string(1, c);
  }
  // Flags are added only when set; the device and baud come from SerialLinkName(), which the
  // expected rows show as "/dev/ttyUSB0 at 9600".
  return "serial " + SerialLinkName(serial) + (serial.rtsCts ? " rtscts" : "") +
         (serial.kissExit ? " kiss-exit" : "") + (init.empty() ? "" : " init " + init);
}

// A link is either TCP or serial: the command line's transport replaces the file's wholly, and
// mixing the two in one place is an error.
TEST(LiveOptions, ALinkIsSerialOrTcpAndTheCommandLinesTransportWins) {
  struct Case {
    std::string file;
    std::vector<std::string> arguments;
    Outcome outcome;
    std::string expected;  // SerialUsed() when it runs, else the message ("FILE": the file's path)
  };
  const std::vector<Case> cases = {
      {"", {"--serial", "/dev/ttyUSB0"}, Outcome::Run, "serial /dev/ttyUSB0 at 9600"},
      {"serial = /dev/serial/by-id/usb-TNC-if00\nbaud = 1200\nrtscts = true\nkiss-exit = true\n"
       "init = KISS ON\\rRESTART\\r\n",
       {},
       Outcome::Run,
       "serial /dev/serial/by-id/usb-TNC-if00 at 1200 rtscts kiss-exit init KISS ON<CR>RESTART<CR>"},
      {"serial = /dev/ttyUSB0\nbaud = 1200\n",
       {"--baud", "19200"},
       Outcome::Run,
       "serial /dev/ttyUSB0 at 19200"},
      // The command line's transport replaces the file's, wrong lines and all.
      {"serial = /dev/ttyUSB0\nbaud = 7\n", {"--host", "tnc.local"}, Outcome::Run, "tcp tnc.local:8001"},
      {"host = tnc.local\nport = 8100\n", {"--serial", "COM5"}, Outcome::Run, "serial COM5 at 9600"},
      {"",
       {"--serial", "/dev/ttyACM0", "--port", "8001"},
       Outcome::WrongCommandLine,
       "--serial, --baud, --init, --rtscts and --kiss-exit cannot go with --host or --port: a link is TCP "
       "(host, port) or serial, not both"},
      {"host = tnc.local\n\nserial = /dev/ttyUSB0\n",
       {},
       Outcome::WrongConfigFile,
       "FILE:3: serial cannot go with host: a link is TCP (host, port) or serial, not both"},
      {"", {"--baud", "9600"}, Outcome::WrongCommandLine, "--baud needs --serial DEVICE"},
      {"host = tnc.local\n", {"--rtscts"}, Outcome::WrongCommandLine, "--rtscts needs --serial DEVICE"},
      {"\ninit = KISS ON\\r\n", {}, Outcome::WrongConfigFile, "FILE:2: init needs serial = DEVICE"},
      {"serial = /dev/ttyUSB0\nbaud = 9601\n",
       {},
       Outcome::WrongConfigFile,
       "FILE:2: baud needs one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, not \"9601\""},
      {"",
       {"--serial", "/dev/ttyUSB0", "--init", "KISS\\q"},
       Outcome::WrongCommandLine,
       "--init has an unknown escape \\q: use \\r, \\n, \\t, \\\\ or \\xHH"},
      {"",
       {"--serial", ""},
       Outcome::WrongCommandLine,
       "--serial needs a device, such as /dev/ttyUSB0 or COM5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const TempFolder folder;
    const std::string file = folder / "station.conf";
    WriteFile(file, c.file);
    std::vector<std::string> arguments = {"--config", file};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const LiveOptionsResult result = ParseLiveOptions(arguments, {});
    // A wrong outcome ends the case before SerialUsed() looks at options from a failed parse.
    ASSERT_EQ(result.outcome, c.outcome) << result.message;
    std::string expected = c.expected;
    if (expected.rfind("FILE", 0) == 0) {
      // The same FILE prefix replacement as above, done with substr.
      expected = file + expected.substr(4);
    }
    // Running cases compare the link line and the others compare the message, both against the
    // same expected field.
    EXPECT_EQ(c.outcome == Outcome::Run ? SerialUsed(result.options) : result.message, expected);
  }
}

}  // namespace
}  // namespace vornel
