#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kiss/beacon_layout.hpp"
#include "kiss/kiss_framing.hpp"

namespace vornel {

// How the generated log marks reception times.
enum class StampStyle {
  Text,    // a text frame "YYYY-MM-DD hh:mm:ss" before every beacon
  Binary,  // an 8-byte millisecond count (command 0x09) before every beacon
  None,
};

struct LogGeneratorOptions {
  std::uint64_t beacons = 100;
  std::uint64_t seed = 1;
  std::int64_t startUnixSeconds = 1797033600;  // 2026-12-12 00:00:00 UTC
  int beaconIntervalSeconds = 5;
  int beaconsPerPass = 120;
  int secondsBetweenPasses = 5400;
  StampStyle stamps = StampStyle::Text;
  // A time stamp before every this many-th beacon (1: before each).
  int beaconsPerStamp = 1;
  // One non-beacon frame (other stations, other lengths) per this many beacons; 0 for none.
  int beaconsPerForeignFrame = 10;
};

// The AX.25 address field of a call sign of up to 6 characters: each
// character shifted left by one bit, blanks to the right, then the SSID byte.
std::string EncodeAddress(std::string_view callSign, std::uint8_t ssidByte);

// A beacon's 28 data bytes from its parts.
struct BeaconFields {
  std::string destination = "CQ";
  std::string source = "QR7XJ";
  std::uint32_t obcSeconds = 0;
  std::array<std::uint8_t, kChannelCount> channels{};
};
BeaconData MakeBeaconData(const BeaconFields& fields);

// Writes a deterministic, realistic log (same options, same bytes) to `sink`
// in pieces of about a megabyte.
void GenerateLog(const LogGeneratorOptions& options, const std::function<void(std::string_view)>& sink);
std::string GenerateLog(const LogGeneratorOptions& options);

// The frames of the same log (with binary stamps before every beacon) as a
// telemetry server's frame CSV lists them: newest first, one line a frame,
// "YYYY-MM-DD hh:mm:ss|HEX||OBSERVER", the observers taking turns.
void GenerateServerCsv(LogGeneratorOptions options, const std::function<void(std::string_view)>& sink);

}  // namespace vornel
