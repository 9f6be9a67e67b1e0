#pragma once

// vornel-live's options, from its command line and its configuration file
// (live.conf: `key = value` lines named after the long options). One table
// of options serves both, so a new option is one row and one setter.

#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/option_file.hpp"
#include "live/tcp/live_link.hpp"
#include "station_web/web_query.hpp"
#include "tools/forwarding_arguments.hpp"
#include "tools/live_alarms.hpp"
#include "tools/live_serial_options.hpp"

namespace vornel {

struct LiveOptions {
  LiveLinkOptions link;
  bool csv = false;
  bool folderGiven = false;
  ForwardingArguments forwarding;  // resolved into link.forwarding
  SerialArguments serial;          // resolved into link.serial
  LiveAlarmOptions alarms;
  std::optional<ListenAddress> http;  // the status server's; none: off
  std::string configFile;             // the file the settings came from; empty without one
};

struct LiveOptionsResult {
  enum class Outcome { Run, Help, WrongCommandLine, WrongConfigFile };
  Outcome outcome = Outcome::Run;
  LiveOptions options;
  std::string message;  // for WrongCommandLine and WrongConfigFile
};

// The options a configuration file may set: every long option but --config and --help.
const std::vector<OptionDefinition>& LiveOptionDefinitions();

// Reads `arguments` (without the program name). The configuration file is
// --config FILE, else the first live.conf among `configFolders`
// (StandardConfigFolders(): the folders every program reads); options on
// the command line win over the file's.
LiveOptionsResult ParseLiveOptions(const std::vector<std::string>& arguments,
                                   const std::vector<std::filesystem::path>& configFolders);

}  // namespace vornel
