/*
 * Checks and converts a serial link's settings as typed. A device name is rejected when empty, too
 * long or holding a control character. A speed is accepted only from the fixed list, and the init
 * text is unescaped into raw bytes. The checkers return the end of a sentence, or nothing when the
 * text is right; ParseInitText returns either the bytes or an error, with bytes empty on error.
 */
#include "live/session/serial_settings.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace vornel {
namespace {

constexpr std::size_t kMaxDeviceLength = 4096;

// Accepts both cases, so "\xc0" and "\xC0" give the same byte.
std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return std::nullopt;
}

std::string BaudRateList() {
  std::string list;
  for (const std::int32_t rate : kSerialBaudRates) {
    list += (list.empty() ? "" : ", ") + std::to_string(rate);
  }
  return list;
}

}  // namespace

std::optional<std::string> SerialDeviceProblem(std::string_view device) {
  if (device.empty()) {
    return "needs a device, such as /dev/ttyUSB0 or COM5";
  }
  if (device.size() > kMaxDeviceLength) {
    return "is too long for a device's name";
  }
  // Bytes are compared as unsigned, so bytes of 0x80 and above, as in UTF-8 names, pass.
  if (std::any_of(device.begin(), device.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return "holds a control character: no device is named so";
  }
  return std::nullopt;
}

std::optional<std::int32_t> ParseBaudRate(std::string_view text) {
  std::int32_t rate = 0;
  // The whole text must be consumed and the value must be in the list, so "9600 " and "9601" both
  // fail.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
  if (error != std::errc{} || end != text.data() + text.size() ||
      std::find(kSerialBaudRates.begin(), kSerialBaudRates.end(), rate) == kSerialBaudRates.end()) {
    return std::nullopt;
  }
  return rate;
}

std::optional<std::string> BaudRateProblem(std::string_view text) {
  if (ParseBaudRate(text)) {
    return std::nullopt;
  }
  return "needs one of " + BaudRateList();
}

InitTextResult ParseInitText(std::string_view text) {
  InitTextResult result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      result.bytes += text[i];
    } else if (i + 1 == text.size()) {
      return {{}, "ends in a lone \\: write \\\\ for a backslash"};
    } else {
      // The pre-increment consumes the escape letter, so the loop's own increment moves past it.
      const char escape = text[++i];
      switch (escape) {
        case 'r':
          result.bytes += '\r';
          break;
        case 'n':
          result.bytes += '\n';
          break;
        case 't':
          result.bytes += '\t';
          break;
        case '\\':
          result.bytes += '\\';
          break;
        case 'x': {
          // Both digits must be present: "\xC0" gives high 12 and low 0, so byte 0xC0, while "\xC"
          // fails.
          const std::optional<int> high = i + 1 < text.size() ? HexDigit(text[i + 1]) : std::nullopt;
          const std::optional<int> low = i + 2 < text.size() ? HexDigit(text[i + 2]) : std::nullopt;
          if (!high || !low) {
            return {{}, "has \\x without two hex digits after it (\\xC0 is the byte C0)"};
          }
          result.bytes += static_cast<char>((*high << 4) | *low);
          i += 2;
          break;
        }
        default:
          return {{},
                  std::string("has an unknown escape \\") + escape + ": use \\r, \\n, \\t, \\\\ or \\xHH"};
      }
    }
    // Checked after each character, so an overlong text fails as soon as its output passes the
    // limit.
    if (result.bytes.size() > kMaxInitBytes) {
      return {{}, "is longer than " + std::to_string(kMaxInitBytes) + " bytes"};
    }
  }
  return result;
}

std::string SerialLinkName(const SerialLinkSettings& settings) {
  return settings.device + " at " + std::to_string(settings.baudRate);
}

}  // namespace vornel
