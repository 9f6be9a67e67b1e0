#pragma once

// The kiss room: bytes -> frames -> beacons (standard library only).
//
// KissDecoder is its one main type. Bytes come in through Push from any
// transport: a log file through DecodeKissFile (log_reader.hpp), a live link
// (live/session), a log held in memory. Its KissDeframer (kiss_framing.hpp)
// cuts them into frames; the decoder keeps the time stamp in force (a
// StampRule) and hands every beacon with it to a RecordSink
// (record_sink.hpp). The record store implements RecordSink; nothing in
// kiss includes the store. A reader that shows the frame last read attaches
// a LastFrame (last_frame.hpp).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "kiss/beacon_layout.hpp"
#include "kiss/kiss_framing.hpp"
#include "kiss/reception_time.hpp"
#include "kiss/record_sink.hpp"

namespace vornel {

class LastFrame;

// A binary time-stamp frame: command 0x09, then the milliseconds since 1970
// UTC, 8 bytes big-endian.
inline constexpr std::uint8_t kBinaryStampCommand = 0x09;
inline constexpr std::size_t kBinaryStampLength = 9;  // the command byte and the 8 bytes

// Appends a binary time-stamp frame as the decoder takes it.
void AppendBinaryStampFrame(std::string& out, std::int64_t unixMillis);
// The time of a binary time-stamp frame (`length` bytes, command byte
// included); none for any other frame or a time past the year 9999.
std::optional<std::int64_t> BinaryStampMillis(const std::uint8_t* frame, std::size_t length);

// Which reception time a beacon gets.
enum class StampRule : std::uint8_t {
  // The latest time stamp frame before it, carried from frame to frame and
  // from file to file (logs).
  CarryOver,
  // A binary stamp frame stamps the one frame after it; any other frame is
  // stamped with the clock when it arrives (a live link).
  NextFrameOrArrival,
};

// Takes every frame that is no time stamp (beacons and frames of other
// stations alike) with the time stamp in force, as the decoder reads them:
// for a source that keeps whole frames, such as a merge of logs.
class DataFrameSink {
 public:
  DataFrameSink() = default;
  DataFrameSink(const DataFrameSink&) = default;
  DataFrameSink& operator=(const DataFrameSink&) = default;
  DataFrameSink(DataFrameSink&&) = default;
  DataFrameSink& operator=(DataFrameSink&&) = default;
  virtual ~DataFrameSink() = default;

  // As FrameSink::OnFrame; the bytes are valid only during the call.
  virtual void OnDataFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length,
                           const StampInForce& stamp) = 0;
};

// Milliseconds since 1970 UTC, now.
std::int64_t SystemClockMillis();

// Frames to records: takes the frames of its KissDeframer, keeps the time
// stamp in force and hands every beacon to a RecordSink.
class KissDecoder : public FrameSink {
 public:
  explicit KissDecoder(RecordSink* sink = nullptr) : sink_(sink) {}
  KissDecoder(const KissDecoder&) = delete;
  KissDecoder& operator=(const KissDecoder&) = delete;
  KissDecoder(KissDecoder&&) = delete;
  KissDecoder& operator=(KissDecoder&&) = delete;
  ~KissDecoder() override = default;

  void SetRecordSink(RecordSink* sink) { sink_ = sink; }
  // Also hands every frame that is no time stamp to `sink` (none: off).
  void SetDataFrameSink(DataFrameSink* sink) { dataFrameSink_ = sink; }
  // Keeps `lastFrame` up to date with every frame and byte read (none: off).
  void SetLastFrame(LastFrame* lastFrame) { lastFrame_ = lastFrame; }
  void SetStampRule(StampRule rule, std::function<std::int64_t()> clock = SystemClockMillis);
  [[nodiscard]] RecordSink* recordSink() const { return sink_; }
  [[nodiscard]] DataFrameSink* dataFrameSink() const { return dataFrameSink_; }

  // A whole log held in memory: Push, then Finish.
  void DecodeKissBytes(const std::uint8_t* bytes, std::size_t count);

  // A stream in pieces of any size: Push each, then Finish at its end (an
  // open frame is decoded) or Abandon (an open frame and a stamp waiting for
  // its frame are dropped; true when a frame was).
  void Push(std::span<const std::uint8_t> bytes);
  void Finish();
  bool Abandon();

  // One whole un-escaped frame (command byte included) with the time it was
  // received (ms since 1970 UTC): as a binary stamp and the frame after it,
  // for a source whose times sit beside its frames (a telemetry server's
  // log). A time outside 1970 to the end of 9999 leaves the stamp in force.
  void PushTimedFrame(std::span<const std::uint8_t> frame, std::int64_t receptionMillis);

  // Text of the most recent reception time stamp; kept across files.
  [[nodiscard]] std::string RxTimeText() const;
  [[nodiscard]] const StampInForce& CurrentStamp() const { return stamp_; }
  // Frames taken so far, time stamps included; counts on across files.
  [[nodiscard]] std::uint64_t FramesRead() const { return framesRead_; }

  // FrameSink.
  void OnFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length) final;

 private:
  bool TakeTimeStamp(const std::uint8_t* frame, std::size_t length);
  void DecodeBeacon(const std::uint8_t* frame);

  RecordSink* sink_;
  DataFrameSink* dataFrameSink_ = nullptr;
  LastFrame* lastFrame_ = nullptr;
  KissDeframer<KissDecoder> deframer_{*this};

  StampRule rule_ = StampRule::CarryOver;
  std::function<std::int64_t()> clock_;
  StampInForce stamp_;
  bool stampPending_ = false;  // NextFrameOrArrival: a stamp waits for its frame
  std::uint64_t framesRead_ = 0;
};

}  // namespace vornel
