/*
 * Parses the serial-line options of the live link and decides whether a link is TCP or serial.
 * ApplySerialOption fills a SerialArguments one key at a time, and uses anySetting to record
 * whether anything besides the device was read. SettleTransport works on the raw option lines of
 * the command line and the configuration file: it drops the file's lines for the transport the
 * command line overrides, then rejects mixed transports or serial settings without a device.
 * SerialLink turns the arguments into link settings only when a device was set. IsSerialKey reads
 * the same definitions table that lists the options, so a new row becomes a serial key with no
 * other change.
 */
#include "tools/live_serial_options.hpp"

#include <algorithm>

namespace vornel {
namespace {

// Only these two keys mark a TCP link; every key that is neither these nor a serial key belongs to
// neither transport.
bool IsTcpKey(const std::string& key) { return key == "host" || key == "port"; }
// The serial options that mean nothing without a device.
bool IsSerialSettingKey(const std::string& key) { return IsSerialKey(key) && key != "serial"; }

// Returns a pointer into `lines`, or nullptr when no key matches; the pointer is only good while
// the vector is unchanged, so SettleTransport searches `fromFile` again after erasing from it.
template <typename Predicate>
const OptionLine* FirstLine(const std::vector<OptionLine>& lines, Predicate predicate) {
  const auto found = std::find_if(lines.begin(), lines.end(),
                                  [&predicate](const OptionLine& line) { return predicate(line.key); });
  return found == lines.end() ? nullptr : &*found;
}

constexpr const char* kBothTransports = "a link is TCP (host, port) or serial, not both";

}  // namespace

// Built on the first call and returned by reference for the rest of the program. ApplySerialOption
// sets a flag only when its value is exactly "true".
const std::vector<OptionDefinition>& SerialOptionDefinitions() {
  static const std::vector<OptionDefinition> definitions = {
      {"serial", OptionDefinition::Kind::Value},   {"baud", OptionDefinition::Kind::Value},
      {"init", OptionDefinition::Kind::Value},     {"rtscts", OptionDefinition::Kind::Flag},
      {"kiss-exit", OptionDefinition::Kind::Flag},
  };
  return definitions;
}

bool IsSerialKey(const std::string& key) {
  const std::vector<OptionDefinition>& definitions = SerialOptionDefinitions();
  return std::any_of(definitions.begin(), definitions.end(),
                     [&key](const OptionDefinition& definition) { return definition.name == key; });
}

std::optional<std::string> ApplySerialOption(const std::string& key, const std::string& value,
                                             SerialArguments& serial) {
  // The device alone does not set anySetting, so arguments holding only a device count as having
  // no settings; a rejected device leaves `serial` unchanged.
  if (key == "serial") {
    if (std::optional<std::string> problem = SerialDeviceProblem(value)) {
      return problem;
    }
    serial.device = value;
    return std::nullopt;
  }
  // Set before the value is checked, so a wrong baud or init text still marks a setting as read.
  serial.anySetting = true;
  if (key == "baud") {
    const std::optional<std::int32_t> rate = ParseBaudRate(value);
    if (!rate) {
      return BaudRateProblem(value);
    }
    serial.settings.baudRate = *rate;
  } else if (key == "init") {
    InitTextResult init = ParseInitText(value);
    if (!init.error.empty()) {
      return init.error;
    }
    serial.settings.initBytes = std::move(init.bytes);
  } else if (key == "rtscts") {
    // Any value other than the exact text "true" clears the flag; for example, "yes" gives false.
    serial.settings.rtsCts = value == "true";
  } else if (key == "kiss-exit") {
    serial.settings.kissExit = value == "true";
  }
  return std::nullopt;
}

std::optional<TransportProblem> SettleTransport(std::vector<OptionLine>& fromFile,
                                                const std::vector<OptionLine>& given,
                                                const std::string& file) {
  // Example: `--host h --baud 9600` on the command line makes both true and fails here, before the
  // file is looked at.
  const bool tcpGiven = FirstLine(given, IsTcpKey) != nullptr;
  const bool serialGiven = FirstLine(given, IsSerialKey) != nullptr;
  if (tcpGiven && serialGiven) {
    return TransportProblem{false, std::string("--serial, --baud, --init, --rtscts and --kiss-exit cannot go "
                                               "with --host or --port: ") +
                                       kBothTransports};
  }
  // A TCP key or the device on the command line prunes the file: --serial drops the file's host
  // and port lines, and --port drops its serial, baud, init, rtscts and kiss-exit lines. Serial
  // settings alone do not prune the file; without a device anywhere they fail below.
  if (tcpGiven || FirstLine(given, [](const std::string& key) { return key == "serial"; }) != nullptr) {
    const auto other = tcpGiven ? IsSerialKey : IsTcpKey;
    fromFile.erase(std::remove_if(fromFile.begin(), fromFile.end(),
                                  [&other](const OptionLine& line) { return other(line.key); }),
                   fromFile.end());
  }
  const OptionLine* fileTcp = FirstLine(fromFile, IsTcpKey);
  const OptionLine* fileSerial = FirstLine(fromFile, IsSerialKey);
  if (fileTcp != nullptr && fileSerial != nullptr) {
    const OptionLine& later = fileTcp->line > fileSerial->line ? *fileTcp : *fileSerial;
    return TransportProblem{true, file + ":" + std::to_string(later.line) + ": " + later.key +
                                      " cannot go with " + (&later == fileTcp ? fileSerial : fileTcp)->key +
                                      ": " + kBothTransports};
  }
  const auto isDevice = [](const std::string& key) { return key == "serial"; };
  // With a device in either source, serial settings from both sources are accepted. Otherwise the
  // command line's settings are checked before the file's, so the command line's message is the
  // one reported.
  if (FirstLine(given, isDevice) != nullptr || FirstLine(fromFile, isDevice) != nullptr) {
    return std::nullopt;
  }
  if (const OptionLine* setting = FirstLine(given, IsSerialSettingKey)) {
    return TransportProblem{false, "--" + setting->key + " needs --serial DEVICE"};
  }
  if (const OptionLine* setting = FirstLine(fromFile, IsSerialSettingKey)) {
    return TransportProblem{
        true, file + ":" + std::to_string(setting->line) + ": " + setting->key + " needs serial = DEVICE"};
  }
  return std::nullopt;
}

// None means TCP. The device is put into a copy of the settings, and `serial` is left as it is.
std::optional<SerialLinkSettings> SerialLink(const SerialArguments& serial) {
  if (!serial.device) {
    return std::nullopt;
  }
  SerialLinkSettings settings = serial.settings;
  settings.device = *serial.device;
  return settings;
}

}  // namespace vornel
