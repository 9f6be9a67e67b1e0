/*
 * Parses vornel-live's options from the command line and a config file into LiveOptions. Arguments
 * are first gathered as OptionLine entries checked against the definitions table. The config file,
 * named by --config or found as live.conf in the config folders, supplies only the keys the
 * command line leaves out. File lines are applied first and command-line lines after them. Each
 * one goes through its setter, the serial options' parser or the station check. The serial link,
 * the alarm options and forwarding are then checked as a whole.
 */
#include "tools/live_options.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <system_error>

#include "common/file_io.hpp"

namespace vornel {
namespace {

constexpr std::uint64_t kBytesPerMegabyte = std::uint64_t{1024} * 1024;
// Caps --min-free-mb: 1,000,000,000 megabytes times 1,048,576 is about 1.05 × 10^15 bytes, well
// inside 64 bits.
constexpr long long kMaxFreeMegabytes = 1000LL * 1000 * 1000;

// The whole text must be a base-10 integer within [low, high]: "12x", "", " 5", "+5" and
// out-of-range values all give nothing.
std::optional<long long> Number(const std::string& text, long long low, long long high) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// Sets one option from its text; returns why the text is wrong, or nothing.
using Setter = std::function<std::optional<std::string>(const std::string& value, LiveOptions& options)>;

const std::map<std::string, Setter>& Setters() {
  // Built once, on first use; each lambda keeps one key's check and conversion together.
  static const std::map<std::string, Setter> setters = [] {
    std::map<std::string, Setter> table = {
        {"host",
         [](const std::string& value, LiveOptions& options) -> std::optional<std::string> {
           options.link.host = QString::fromStdString(value);
           return std::nullopt;
         }},
        {"port",
         [](const std::string& value, LiveOptions& options) -> std::optional<std::string> {
           const std::optional<long long> port = Number(value, 1, 65535);
           if (!port) {
             return "needs a number from 1 to 65535";
           }
           // The range check above makes the narrowing cast exact.
           options.link.port = static_cast<quint16>(*port);
           return std::nullopt;
         }},
        {"kiss-port",
         [](const std::string& value, LiveOptions& options) -> std::optional<std::string> {
           const std::optional<long long> port = Number(value, 0, 15);
           if (!port) {
             return "needs a number from 0 to 15";
           }
           options.link.kissPort = static_cast<std::uint8_t>(*port);
           return std::nullopt;
         }},
        {"record-dir",
         [](const std::string& value, LiveOptions& options) -> std::optional<std::string> {
           options.link.recordingFolder = PathFromUtf8(value);
           // folderGiven records that the folder came from the options, apart from the value
           // itself.
           options.folderGiven = true;
           return std::nullopt;
         }},
        {"csv",
         [](const std::string& value, LiveOptions& options) -> std::optional<std::string> {
           // Any value but "true" turns CSV off; a flag from the command line always arrives as
           // "true".
           options.csv = value == "true";
           return std::nullopt;
         }},
        {"min-free-mb",
         [](const std::string& value, LiveOptions& options) -> std::optional<std::string> {
           const std::optional<long long> megabytes = Number(value, 0, kMaxFreeMegabytes);
           if (!megabytes) {
             return "needs a number of megabytes from 0 to " + std::to_string(kMaxFreeMegabytes);
           }
           // A megabyte here is 1024 × 1024 bytes: 5 becomes 5,242,880.
           options.link.minimumFreeBytes = static_cast<std::uint64_t>(*megabytes) * kBytesPerMegabyte;
           return std::nullopt;
         }},
        {"forward",
         [](const std::string& value, LiveOptions& options) -> std::optional<std::string> {
           // Only "true" switches forwarding on; any other value leaves it as it was, so this
           // setter never turns it off.
           if (value == "true") {
             options.forwarding.SetForward();
           }
           return std::nullopt;
         }},
    };
    table.emplace("limits", [](const std::string& value, LiveOptions& options) -> std::optional<std::string> {
      options.alarms.limitsFile = PathFromUtf8(value);
      return std::nullopt;
    });
    table.emplace("alarm-command",
                  [](const std::string& value, LiveOptions& options) -> std::optional<std::string> {
                    options.alarms.program = value;
                    return std::nullopt;
                  });
    table.emplace("alarm-arg",
                  [](const std::string& value, LiveOptions& options) -> std::optional<std::string> {
                    // Each --alarm-arg appends, so their order is kept.
                    options.alarms.arguments.push_back(value);
                    return std::nullopt;
                  });
    table.emplace("gap", [](const std::string& value, LiveOptions& options) -> std::optional<std::string> {
      const std::optional<long long> minutes = Number(value, 0, kMaxAlarmGapMinutes);
      if (!minutes) {
        return "needs whole minutes from 0 to " + std::to_string(kMaxAlarmGapMinutes);
      }
      options.alarms.gapMinutes = *minutes;
      return std::nullopt;
    });
    table.emplace("http", [](const std::string& value, LiveOptions& options) -> std::optional<std::string> {
      // The address parser returns either the address or the error text, which is passed on as it
      // is.
      ListenAddressResult address = ParseListenAddress(value);
      if (!address.address) {
        return address.error;
      }
      options.http = std::move(address.address);
      return std::nullopt;
    });
    return table;
  }();
  return setters;
}

// Linear search over every definition, serial rows included; null for an unknown name.
const OptionDefinition* DefinitionOf(const std::string& name) {
  const std::vector<OptionDefinition>& definitions = LiveOptionDefinitions();
  const auto found =
      std::find_if(definitions.begin(), definitions.end(),
                   [&name](const OptionDefinition& definition) { return definition.name == name; });
  return found == definitions.end() ? nullptr : &*found;
}

// The station's settings for sharing: each is checked on its own as it is
// read, and all together once sharing is on.
bool IsStationKey(const std::string& key) {
  return key == "norad" || key == "callsign" || key == "lat" || key == "lon" || key == "sids-url";
}

// What is wrong with one station setting, as a sentence that names the
// value; nothing when it is right. The station's own check tells, with the
// other settings set right.
std::optional<std::string> StationValueProblem(const std::string& key, const std::string& value) {
  // The URL is checked by the same parser that Resolve uses.
  if (key == "sids-url") {
    QString problem;
    if (!ParseSidsUrl(QString::fromStdString(value), problem)) {
      return problem.toStdString();
    }
    return std::nullopt;
  }
  // For key "lat" and value "12.5", the texts become {"1", "N0CALL", "12.5", "0"}. Only station
  // keys reach this point, so any key other than norad, callsign or lat is the longitude.
  StationSettingTexts texts{"1", "N0CALL", "0", "0"};
  std::string& checked = key == "norad"      ? texts.noradId
                         : key == "callsign" ? texts.callsign
                         : key == "lat"      ? texts.latitude
                                             : texts.longitude;
  checked = value;
  const StationParse parsed = ParseStationSettings(texts);
  if (parsed.error) {
    return StationSettingErrorText(*parsed.error);
  }
  return std::nullopt;
}

// "FILE:LINE: " before a message about that line.
std::string Where(const std::string& file, const OptionLine& line) {
  return file + ":" + std::to_string(line.line) + ": ";
}

// Sets one option from a line of `file`, or from the command line when
// `file` is null; returns the message when its value is refused.
std::optional<std::string> Apply(const OptionLine& option, const std::string* file, LiveOptions& options) {
  // Station settings are only checked and stored here; turning them into forwarding waits for
  // Resolve at the end.
  if (IsStationKey(option.key)) {
    if (const std::optional<std::string> problem = StationValueProblem(option.key, option.value)) {
      return file != nullptr ? Where(*file, option) + *problem : *problem;
    }
    // Set's result is not needed: IsStationKey has already admitted only names that Set knows.
    options.forwarding.Set(option.key, option.value);
    return std::nullopt;
  }
  // A key that is neither a station nor a serial key must have a setter, since at() throws
  // std::out_of_range for any other.
  const std::optional<std::string> wrong = IsSerialKey(option.key)
                                               ? ApplySerialOption(option.key, option.value, options.serial)
                                               : Setters().at(option.key)(option.value, options);
  if (!wrong) {
    return std::nullopt;
  }
  if (file != nullptr) {
    // From a file this reads like live.conf:7: port needs a number from 1 to 65535, not "0"; from
    // the command line like --port needs a number from 1 to 65535.
    return Where(*file, option) + option.key + " " + *wrong + ", not \"" + option.value + "\"";
  }
  return "--" + option.key + " " + *wrong;
}

// The table's rows, then the serial line's.
std::vector<OptionDefinition> WithSerialRows(std::vector<OptionDefinition> rows) {
  rows.insert(rows.end(), SerialOptionDefinitions().begin(), SerialOptionDefinitions().end());
  return rows;
}

// Builds every early return, Help included, whose message is empty.
LiveOptionsResult Wrong(LiveOptionsResult::Outcome outcome, std::string message) {
  LiveOptionsResult result;
  result.outcome = outcome;
  result.message = std::move(message);
  return result;
}

}  // namespace

const std::vector<OptionDefinition>& LiveOptionDefinitions() {
  // Value takes the following argument, Flag takes none and is recorded as "true", and Repeatable
  // may be given more than once.
  static const std::vector<OptionDefinition> definitions = WithSerialRows({
      {"host", OptionDefinition::Kind::Value},
      {"port", OptionDefinition::Kind::Value},
      {"kiss-port", OptionDefinition::Kind::Value},
      {"record-dir", OptionDefinition::Kind::Value},
      {"csv", OptionDefinition::Kind::Flag},
      {"min-free-mb", OptionDefinition::Kind::Value},
      {"forward", OptionDefinition::Kind::Flag},
      {"norad", OptionDefinition::Kind::Value},
      {"callsign", OptionDefinition::Kind::Value},
      {"lat", OptionDefinition::Kind::Value},
      {"lon", OptionDefinition::Kind::Value},
      {"sids-url", OptionDefinition::Kind::Value},
      {"limits", OptionDefinition::Kind::Value},
      {"alarm-command", OptionDefinition::Kind::Value},
      {"alarm-arg", OptionDefinition::Kind::Repeatable},
      {"gap", OptionDefinition::Kind::Value},
      {"http", OptionDefinition::Kind::Value},
  });
  return definitions;
}

LiveOptionsResult ParseLiveOptions(const std::vector<std::string>& arguments,
                                   const std::vector<std::filesystem::path>& configFolders) {
  using Outcome = LiveOptionsResult::Outcome;
  std::vector<OptionLine> given;  // from the command line, in order
  std::optional<std::string> configFile;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // --help returns at once, before any later argument or the file is looked at.
    if (argument == "--help") {
      return Wrong(Outcome::Help, {});
    }
    const bool hasValue = i + 1 < arguments.size();
    // With several --config the last wins; a --config with no following argument is not taken here
    // and goes on to the definitions lookup.
    if (argument == "--config" && hasValue) {
      configFile = arguments[++i];
      continue;
    }
    const OptionDefinition* option =
        argument.rfind("--", 0) == 0 ? DefinitionOf(argument.substr(2)) : nullptr;
    if (option == nullptr || (option->kind != OptionDefinition::Kind::Flag && !hasValue)) {
      return Wrong(Outcome::WrongCommandLine, "unknown or incomplete option " + argument);
    }
    given.push_back(
        {option->name, option->kind == OptionDefinition::Kind::Flag ? "true" : arguments[++i], 0});
  }

  // The folders are searched only without --config, in order, and the first live.conf found is
  // used.
  if (!configFile) {
    for (const std::filesystem::path& folder : configFolders) {
      std::error_code ignored;
      if (std::filesystem::is_regular_file(folder / "live.conf", ignored)) {
        configFile = Utf8FromPath(folder / "live.conf");
        break;
      }
    }
  }
  LiveOptionsResult result;
  std::vector<OptionLine> fromFile;
  if (configFile) {
    const OptionFileResult read = ReadOptionFile(PathFromUtf8(*configFile), LiveOptionDefinitions());
    if (read.error) {
      return Wrong(Outcome::WrongConfigFile, OptionFileErrorText(*configFile, *read.error));
    }
    // A key the command line gives is the command line's alone.
    for (const OptionLine& line : read.lines) {
      // A key given on the command line drops every file line with that key, repeatable ones too:
      // a single --alarm-arg replaces all of the file's.
      if (std::none_of(given.begin(), given.end(),
                       [&line](const OptionLine& g) { return g.key == line.key; })) {
        fromFile.push_back(line);
      }
    }
    result.options.configFile = *configFile;
  }
  // SettleTransport sees both sets before anything is applied; its problem is blamed on the file
  // or the command line as it reports.
  if (const std::optional<TransportProblem> transport =
          SettleTransport(fromFile, given, configFile.value_or(""))) {
    return Wrong(transport->inFile ? Outcome::WrongConfigFile : Outcome::WrongCommandLine,
                 transport->message);
  }
  std::optional<OptionLine> forwardInFile;  // the file's last forward line
  for (const OptionLine& line : fromFile) {
    // Forward lines are not applied as they come: the last one decides, after all the other file
    // lines.
    if (line.key == "forward") {
      forwardInFile = line;
    } else if (const std::optional<std::string> wrong = Apply(line, &*configFile, result.options)) {
      return Wrong(Outcome::WrongConfigFile, *wrong);
    }
  }
  // A file's forward = false only leaves forwarding off; it cannot undo a --forward, which comes
  // from the command line after this.
  if (forwardInFile && forwardInFile->value == "true") {
    result.options.forwarding.SetForward();
  }
  // Applied last; their keys have already been kept out of the file lines, so nothing from the
  // file overrides them.
  for (const OptionLine& option : given) {
    if (const std::optional<std::string> wrong = Apply(option, nullptr, result.options)) {
      return Wrong(Outcome::WrongCommandLine, *wrong);
    }
  }
  // The serial link is derived only once both sources are applied.
  result.options.link.serial = SerialLink(result.options.serial);
  if (const std::string alarmProblem = CheckLiveAlarmOptions(result.options.alarms); !alarmProblem.empty()) {
    return Wrong(Outcome::WrongCommandLine, alarmProblem);
  }
  // Forwarding: off unless asked for, and then only with every setting
  // right. `forward = false` in the file with the station still set there
  // is sharing switched off; station options on the command line ask for it.
  const bool stationOnCommandLine = std::any_of(
      given.begin(), given.end(), [](const OptionLine& option) { return IsStationKey(option.key); });
  // Returns without resolving: station settings from the file alone, without forward = true, stay
  // stored and unused.
  if (!result.options.forwarding.Forward() && !stationOnCommandLine) {
    return result;
  }
  std::string forwardingProblem;
  // Resolve also fills the link's forwarding; when a problem is set it returned nothing.
  result.options.link.forwarding = result.options.forwarding.Resolve(forwardingProblem);
  if (!forwardingProblem.empty()) {
    // A forward line of the file counts only where the command line has no --forward.
    if (forwardInFile && forwardInFile->value == "true") {
      return Wrong(Outcome::WrongConfigFile,
                   Where(*configFile, *forwardInFile) + "forward = true, but " + forwardingProblem);
    }
    // This also covers station options given with no forward at all, which Resolve reports as
    // needing --forward.
    return Wrong(Outcome::WrongCommandLine, forwardingProblem);
  }
  return result;
}

}  // namespace vornel
