#pragma once

// The settings of a KISS link over a serial line (a USB or Bluetooth TNC, a
// radio's built-in TNC), checked before any device is opened. 8 data bits,
// no parity, 1 stop bit always: KISS is binary.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vornel {

inline constexpr std::int32_t kDefaultBaudRate = 9600;
// The speeds a TNC's serial port runs at.
inline constexpr std::array<std::int32_t, 8> kSerialBaudRates = {1200,  2400,  4800,  9600,
                                                                 19200, 38400, 57600, 115200};
// The longest init text, after its escapes: a few commands, not a file.
inline constexpr std::size_t kMaxInitBytes = 256;
// KISS "return": the TNC leaves KISS mode for its command mode.
inline constexpr std::string_view kKissReturnFrame = "\xC0\xFF\xC0";

struct SerialLinkSettings {
  std::string device;  // "/dev/ttyUSB0", "/dev/serial/by-id/...", "/dev/rfcomm0", "COM5"
  std::int32_t baudRate = kDefaultBaudRate;
  bool rtsCts = false;    // hardware flow control; none by default
  std::string initBytes;  // sent once after each opening (the init text, escapes resolved)
  bool kissExit = false;  // send kKissReturnFrame when the link stops
};

// Each returns why the text is wrong, as the end of a sentence naming the
// setting ("needs one of 1200, 2400, ..."), or nothing.
std::optional<std::string> SerialDeviceProblem(std::string_view device);
std::optional<std::string> BaudRateProblem(std::string_view text);
// A speed from kSerialBaudRates; none for any other text.
std::optional<std::int32_t> ParseBaudRate(std::string_view text);

// The init text as typed ("KISS ON\rRESTART\r") to the bytes sent: \r, \n,
// \t, \\ and \xHH (two hex digits) are escapes, every other byte is itself.
struct InitTextResult {
  std::string bytes;
  std::string error;  // empty when the text is right
};
InitTextResult ParseInitText(std::string_view text);

// "/dev/ttyUSB0 at 9600": how texts name the link.
std::string SerialLinkName(const SerialLinkSettings& settings);

}  // namespace vornel
