#pragma once

// A live KISS link, whatever carries its bytes (a TCP socket, a serial
// line): the same data path as a log file, plus the port and command filter,
// the recorder and the counts an operator watches. No socket here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "kiss/kiss_decoder.hpp"
#include "kiss/kiss_framing.hpp"
#include "kiss/record_sink.hpp"

namespace vornel {

// A data frame longer than this is no AX.25 frame a TNC sends: it is
// dropped and counted, never recorded.
inline constexpr std::size_t kMaxLinkFrameLength = 4096;

// The KISS port (the high nibble of the command byte) a link takes; none
// takes every port.
struct LinkFilter {
  std::optional<std::uint8_t> kissPort;
};

// Takes every data frame the link accepts, with its reception time (the
// TNC's stamp, else its arrival) and its arrival by this machine's clock,
// before it is decoded.
class LinkFrameRecorder {
 public:
  LinkFrameRecorder() = default;
  LinkFrameRecorder(const LinkFrameRecorder&) = default;
  LinkFrameRecorder& operator=(const LinkFrameRecorder&) = default;
  LinkFrameRecorder(LinkFrameRecorder&&) = default;
  LinkFrameRecorder& operator=(LinkFrameRecorder&&) = default;
  virtual ~LinkFrameRecorder() = default;

  // `frame`: the whole frame, command byte included.
  virtual void RecordFrame(std::span<const std::uint8_t> frame, std::int64_t stampMillis,
                           std::int64_t arrivalMillis) = 0;
};

// "the TNC's time stamps are 5.0 s ahead of this machine's clock: one of the
// two is wrong (reception times follow the TNC)".
std::string ClockOffsetText(std::int64_t tncMinusLocalMillis);

struct LinkCounts {
  std::uint64_t frames = 0;     // data frames accepted: beacons and frames of other stations
  std::uint64_t beacons = 0;    // of those, beacons
  std::uint64_t cutOff = 0;     // frames cut off by the link closing, dropped
  std::uint64_t oversized = 0;  // frames longer than kMaxLinkFrameLength, dropped
  std::uint64_t ignored = 0;    // frames of other KISS ports or other commands
  std::uint64_t otherPort = 0;  // of those, frames of other KISS ports
};

// "400 frames of other KISS ports ignored: is the KISS port right?" (the
// question while no frame of ours came); empty when there were none.
std::string OtherPortsText(const LinkCounts& counts);

// One link's bytes to records. Frames pass the port filter; data frames
// (command 0x?0) are recorded, then decoded; a binary time stamp (0x?9, 8
// bytes) stamps the data frame after it; a data frame without one is
// stamped with the clock when it arrives; other commands are ignored. The
// clock is read once for each data frame, when it arrives.
class KissLinkSession final : private RecordSink, private DataFrameSink {
 public:
  // `records` takes the beacons, `recorder` (may be null) every data frame.
  KissLinkSession(RecordSink* records, LinkFrameRecorder* recorder, LinkFilter filter = {},
                  std::function<std::int64_t()> clock = SystemClockMillis);
  KissLinkSession(const KissLinkSession&) = delete;
  KissLinkSession& operator=(const KissLinkSession&) = delete;
  KissLinkSession(KissLinkSession&&) = delete;
  KissLinkSession& operator=(KissLinkSession&&) = delete;
  ~KissLinkSession() override = default;

  void Push(std::span<const std::uint8_t> bytes) { deframer_.Push(bytes); }
  // The link closed or broke: a frame in flight is dropped and counted, a
  // waiting stamp forgotten; the next byte starts a new stream.
  void LinkClosed();

  [[nodiscard]] const LinkCounts& Counts() const { return counts_; }

  // A TNC whose time stamps differ from this machine's clock by more than
  // this is worth a word: one of the two clocks is wrong.
  static constexpr std::int64_t kClockToleranceMillis = 2000;
  // Called once, at the first binary stamp off by more than the tolerance,
  // with the TNC's time minus this machine's.
  void SetClockOffsetHandler(std::function<void(std::int64_t offsetMillis)> handler) {
    clockOffsetHandler_ = std::move(handler);
  }

  // From the deframer.
  void OnFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length);

 private:
  void AppendBeacon(const std::uint8_t* data, const StampInForce& stamp) override;
  void CompareClocks();
  void OnDataFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length,
                   const StampInForce& stamp) override;

  RecordSink* records_;
  LinkFrameRecorder* recorder_;
  LinkFilter filter_;
  std::function<std::int64_t()> clock_;
  std::int64_t arrivalMillis_ = 0;  // of the data frame being decoded
  KissDecoder decoder_;
  KissDeframer<KissLinkSession> deframer_{*this};
  LinkCounts counts_;
  std::function<void(std::int64_t)> clockOffsetHandler_;
  bool clockOffsetTold_ = false;
};

}  // namespace vornel
