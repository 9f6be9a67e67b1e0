#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "kiss/kiss_decoder.hpp"
#include "kiss/last_frame.hpp"
#include "kiss/log_reader.hpp"
#include "store/record_store.hpp"
#include "tools/log_generator.hpp"

namespace vornel::testing {

// The words of this system's C library for an error number, as the code
// under test reports them (never a copy of one library's wording).
inline std::string ErrorReason(int errorNumber) {
  return std::error_code(errorNumber, std::generic_category()).message();
}

inline std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) {
    bytes += static_cast<char>(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

// 28 data bytes of a beacon with the given channel bytes and clock.
inline std::string BeaconData28(std::array<std::uint8_t, 8> channels = {1, 100, 127, 8, 4, 100, 0, 80},
                                std::uint32_t obcSeconds = 1) {
  BeaconFields fields;
  fields.destination = "CQ";
  fields.source = "ABCDEF";
  fields.obcSeconds = obcSeconds;
  fields.channels = channels;
  const BeaconData data = MakeBeaconData(fields);
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// FEND, command 0, the data escaped, FEND.
inline std::string Frame(std::string_view data, std::uint8_t command = 0) {
  std::string out;
  AppendKissFrame(out, command, data);
  return out;
}

// A binary time stamp frame (command 0x09): `millis` since 1970, big-endian.
inline std::string BinaryStamp(std::int64_t millis) {
  std::string frame;
  AppendBinaryStampFrame(frame, millis);
  return frame;
}

// Every frame of a log that is no time stamp, with its reception time as
// the decoder gives it.
struct TimedFrame {
  std::optional<std::int64_t> millis;
  std::string bytes;  // command byte included
  friend bool operator==(const TimedFrame&, const TimedFrame&) = default;
};
inline std::vector<TimedFrame> TimedFrames(std::string_view log) {
  struct Collector final : DataFrameSink {
    void OnDataFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t /*length*/,
                     const StampInForce& stamp) override {
      frames.push_back({stamp.Stamp().Millis(), std::string(reinterpret_cast<const char*>(frame), kept)});
    }
    std::vector<TimedFrame> frames;
  } collector;
  KissDecoder decoder;
  decoder.SetDataFrameSink(&collector);
  decoder.DecodeKissBytes(reinterpret_cast<const std::uint8_t*>(log.data()), log.size());
  return std::move(collector.frames);
}

// A decoder with a record store of its own, as the window and the exporter
// put them together, and the state of the frame it read last.
class TestDecoder {
 public:
  TestDecoder() { Kiss.SetLastFrame(&Last); }
  // Decodes `log` as a whole file's bytes.
  explicit TestDecoder(std::string_view log) : TestDecoder() { Decode(log); }
  TestDecoder(const TestDecoder&) = delete;
  TestDecoder& operator=(const TestDecoder&) = delete;
  TestDecoder(TestDecoder&&) = delete;
  TestDecoder& operator=(TestDecoder&&) = delete;
  ~TestDecoder() = default;

  RecordStore Records;
  LastFrame Last;
  KissDecoder Kiss{&Records};

  void Decode(std::string_view log) {
    Kiss.DecodeKissBytes(reinterpret_cast<const std::uint8_t*>(log.data()), log.size());
  }
  DecodeFileResult DecodeKissFile(const std::filesystem::path& path) {
    return vornel::DecodeKissFile(Kiss, path);
  }
  [[nodiscard]] std::int32_t RecordCount() const { return Records.RecordCount(); }
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("vornel-test-" + std::to_string(std::random_device{}()) + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

}  // namespace vornel::testing
