#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "kiss/beacon_layout.hpp"
#include "kiss/kiss_decoder.hpp"
#include "kiss/last_frame.hpp"
#include "kiss/log_reader.hpp"
#include "kiss/reception_time.hpp"
#include "kiss/record_sink.hpp"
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

// The beacons a decoder hands out, read back by number (from 1) as a
// record store reads its records: the kiss room's tests need no store.
class BeaconList final : public RecordSink {
 public:
  void AppendBeacon(const std::uint8_t* data, const StampInForce& stamp) override {
    BeaconData& beacon = beacons_.emplace_back();
    std::copy_n(data, beacon.size(), beacon.begin());
    stamps_.push_back(stamp.Stamp());
  }

  [[nodiscard]] std::int32_t RecordCount() const { return static_cast<std::int32_t>(beacons_.size()); }
  [[nodiscard]] const BeaconData& Data(std::int32_t index) const { return beacons_.at(At(index)); }
  [[nodiscard]] RxTimeField RxTime(std::int32_t index) const { return RxTimeField(stamps_.at(At(index))); }
  [[nodiscard]] std::optional<std::int64_t> ReceptionMillis(std::int32_t index) const {
    return stamps_.at(At(index)).Millis();
  }
  [[nodiscard]] std::uint8_t ChannelByte(std::int32_t index, int channel) const {
    return Data(index)[ChannelOffset(channel)];
  }
  [[nodiscard]] std::string Route(std::int32_t index) const { return vornel::Route(Data(index).data()); }

 private:
  static std::size_t At(std::int32_t index) { return static_cast<std::size_t>(index) - 1; }

  std::vector<BeaconData> beacons_;
  std::vector<ReceptionStamp> stamps_;
};

// A decoder with the records it found and the state of the frame it read
// last: a record store of its own, as the window and the exporter put them
// together (TestDecoder), or a BeaconList (KissTestDecoder).
template <typename Store>
class DecoderWith {
 public:
  DecoderWith() { Kiss.SetLastFrame(&Last); }
  // Decodes `log` as a whole file's bytes.
  explicit DecoderWith(std::string_view log) : DecoderWith() { Decode(log); }
  DecoderWith(const DecoderWith&) = delete;
  DecoderWith& operator=(const DecoderWith&) = delete;
  DecoderWith(DecoderWith&&) = delete;
  DecoderWith& operator=(DecoderWith&&) = delete;
  ~DecoderWith() = default;

  Store Records;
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
using TestDecoder = DecoderWith<RecordStore>;
using KissTestDecoder = DecoderWith<BeaconList>;

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void AppendToFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file of `size` bytes that takes no room on disk: zeros, then `tail`.
inline void WriteSparseFile(const std::filesystem::path& path, std::string_view head, std::uint64_t size,
                            std::string_view tail) {
  WriteFile(path, head);
  std::filesystem::resize_file(path, size);
  AppendToFile(path, tail);
}

inline std::string RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(generator() & 0xFFU);
  }
  return bytes;
}

// Every file below `folder`: its name, size and first bytes (enough to see a
// change without reading gigabytes).
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    if (!entry.is_regular_file()) {
      files[name] = "folder";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    files[name] = std::to_string(entry.file_size()) + ":" + head;
  }
  return files;
}

// The names of the files and folders in `folder`, sorted.
inline std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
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

// Three logs in `folder`, in reading order: a.kss, a text stamp and a beacon;
// b.kss, a beacon alone (the stamp carries over to it); empty.kss.
inline std::vector<std::string> WriteStampedUnstampedAndEmptyLogs(const TempFolder& folder) {
  WriteFile(folder / "a.kss", Frame("2026-12-12 20:41:10") + Frame(BeaconData28()));
  WriteFile(folder / "b.kss", Frame(BeaconData28()));
  WriteFile(folder / "empty.kss", "");
  return {folder / "a.kss", folder / "b.kss", folder / "empty.kss"};
}

}  // namespace vornel::testing
