#pragma once

// vornel-live's options of a TNC on a serial line: --serial DEVICE, --baud N,
// --init TEXT, --rtscts and --kiss-exit, on the command line and in
// live.conf. A link is TCP (--host, --port) or serial, never both.

#include <optional>
#include <string>
#include <vector>

#include "config/option_file.hpp"
#include "live/session/serial_settings.hpp"

namespace vornel {

struct SerialArguments {
  std::optional<std::string> device;
  SerialLinkSettings settings;  // all but the device
  bool anySetting = false;      // --baud, --init, --rtscts or --kiss-exit was read
};

// The rows of the options table: serial, baud, init, rtscts, kiss-exit.
const std::vector<OptionDefinition>& SerialOptionDefinitions();
bool IsSerialKey(const std::string& key);
// Sets one serial option; returns why its value is wrong ("needs one of
// 1200, ..."), or nothing.
std::optional<std::string> ApplySerialOption(const std::string& key, const std::string& value,
                                             SerialArguments& serial);

// What is wrong with the transport asked for, and where.
struct TransportProblem {
  bool inFile = false;  // the configuration file's fault, else the command line's
  std::string message;
};
// The command line's transport wins over the file's: a command line that
// names either transport drops the file's lines of the other. Then a link
// with both is wrong, as are serial settings without a device. `file` names
// the configuration file in the message.
std::optional<TransportProblem> SettleTransport(std::vector<OptionLine>& fromFile,
                                                const std::vector<OptionLine>& given,
                                                const std::string& file);

// The serial link the arguments ask for; none for TCP.
std::optional<SerialLinkSettings> SerialLink(const SerialArguments& serial);

}  // namespace vornel
