#pragma once

// The decoding core (standard library only, no window).
//
// One data path for every source of bytes:
//
//   bytes (a log file, a live link) -> KissDeframer (kiss_framing.hpp)
//     -> KissDecoder: time stamps and beacon frames -> RecordSink
//     -> RecordStore (record_store.hpp), or an exporter writing as it goes
//     -> views and exports, told of appended ranges by StoreObserver.
//
// A new source feeds bytes to a KissDecoder of its own (Push, then Finish
// or Abandon); a new view observes the store.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kiss/beacon_layout.hpp"
#include "kiss/kiss_framing.hpp"
#include "kiss/reception_time.hpp"
#include "kiss/record_sink.hpp"

namespace vornel {

// How the decoder reaches the window while it reads a file. Every call has
// a default that does nothing, so decoding runs the same without a window.
class DecoderListener {
 public:
  DecoderListener() = default;
  DecoderListener(const DecoderListener&) = default;
  DecoderListener& operator=(const DecoderListener&) = default;
  DecoderListener(DecoderListener&&) = default;
  DecoderListener& operator=(DecoderListener&&) = default;
  virtual ~DecoderListener() = default;

  virtual void SetBusy(bool /*busy*/) {}
  // A log file could not be opened; `text` is the "Open Error" message.
  virtual void ShowOpenError(std::string_view /*title*/, std::string_view /*text*/) {}
  // Reading stopped early (an I/O error after the file was opened).
  virtual void ReportReadError(std::string_view /*text*/) {}
  // A file is done (also an empty one): the window selects channel 3 and
  // brings the record navigator up to date.
  virtual void FileDecoded() {}
};

// How reading one log file ended.
struct DecodeFileResult {
  enum class Outcome : std::uint8_t {
    Complete,   // read to its end
    NotOpened,  // errorNumber says why
    ReadError,  // stopped early; errorNumber says why
    Stopped,    // the caller asked to stop
  };
  Outcome outcome = Outcome::Complete;
  int errorNumber = 0;
  std::string message;  // the text shown for a failure, empty otherwise

  [[nodiscard]] bool opened() const { return outcome != Outcome::NotOpened; }
  [[nodiscard]] bool complete() const { return outcome == Outcome::Complete; }  // read to its end
};

// What a caller may watch and steer while a file is read on another thread.
struct FileReadControl {
  std::atomic<std::uint64_t>* bytesRead = nullptr;  // grows as the file is read
  const std::atomic<bool>* stop = nullptr;          // set: reading ends early
};

// A binary time-stamp frame: command 0x09, then the milliseconds since 1970
// UTC, 8 bytes big-endian.
inline constexpr std::uint8_t kBinaryStampCommand = 0x09;
inline constexpr std::size_t kBinaryStampLength = 9;  // the command byte and the 8 bytes

// Appends a binary time-stamp frame as the decoder takes it.
void AppendBinaryStampFrame(std::string& out, std::int64_t unixMillis);

std::string OpenErrorText(std::string_view path, int errorNumber, std::string_view description);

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

// Frames to records: takes the frames of a KissDeframer, keeps the time
// stamp in force and the state of the frame last read, and hands every
// beacon to a RecordSink.
class KissDecoder : public FrameSink {
 public:
  explicit KissDecoder(RecordSink* sink = nullptr, DecoderListener* listener = nullptr)
      : sink_(sink), listener_(listener) {}
  KissDecoder(const KissDecoder& other) : KissDecoder(other.sink_, other.listener_) { CopyState(other); }
  KissDecoder& operator=(const KissDecoder& other);
  KissDecoder(KissDecoder&&) = delete;
  KissDecoder& operator=(KissDecoder&&) = delete;
  ~KissDecoder() override = default;

  void SetRecordSink(RecordSink* sink) { sink_ = sink; }
  void SetListener(DecoderListener* listener) { listener_ = listener; }
  // Also hands every frame that is no time stamp to `sink` (none: off).
  void SetDataFrameSink(DataFrameSink* sink) { dataFrameSink_ = sink; }
  void SetStampRule(StampRule rule, std::function<std::int64_t()> clock = SystemClockMillis);
  // FrameBytes and FrameHex follow every frame; a source that never reads
  // them (the exporter, the window) switches that off and saves the work.
  // FrameLength and InByte are kept either way.
  void SetFrameStateTracked(bool tracked) { trackFrameState_ = tracked; }

  // Reads one log file to its end and hands its beacons to the sink.
  DecodeFileResult DecodeKissFile(const std::filesystem::path& path, const FileReadControl& control = {});

  // Decodes a whole log held in memory, as DecodeKissFile does a file,
  // without the window calls.
  void DecodeKissBytes(const std::uint8_t* bytes, std::size_t count);

  // A stream in pieces of any size: Push each, then Finish at its end (an
  // open frame is decoded) or Abandon (an open frame and a stamp waiting for
  // its frame are dropped; true when a frame was).
  void Push(std::span<const std::uint8_t> bytes);
  void Finish();
  bool Abandon();

  // Text of the most recent reception time stamp; kept across files.
  [[nodiscard]] std::string RxTimeText() const;
  [[nodiscard]] const StampInForce& CurrentStamp() const { return stamp_; }

  // Bytes after the command byte of the frame last read, index 1 to 512
  // (index 0 unused); entries past the frame keep what longer frames left.
  std::array<double, 513> FrameBytes{};
  // Those bytes as upper-case hex digits.
  std::string FrameHex;
  // Length of the frame last read, command byte included.
  std::int64_t FrameLength = 0;
  // The byte last read from the log.
  std::uint8_t InByte = 0;

  // FrameSink.
  void OnFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length) final;

 private:
  void CopyState(const KissDecoder& other);
  bool TakeTimeStamp(const std::uint8_t* frame, std::size_t length);
  void DecodeBeacon(const std::uint8_t* frame);
  void KeepFrameState(const std::uint8_t* frame);
  void ApplyPendingFrameBytes();
  void UpdateFrameState();
  static std::size_t FrameBytesReach(std::int64_t length);

  RecordSink* sink_;
  DecoderListener* listener_;
  DataFrameSink* dataFrameSink_ = nullptr;
  KissDeframer<KissDecoder> deframer_{*this};
  std::vector<std::uint8_t> readBuffer_;

  StampRule rule_ = StampRule::CarryOver;
  std::function<std::int64_t()> clock_;
  StampInForce stamp_;
  bool stampPending_ = false;  // NextFrameOrArrival: a stamp waits for its frame
  bool trackFrameState_ = true;

  // FrameHex and FrameBytes are brought up to date once a piece of the
  // stream is done, not for every frame. Until then: the frame last
  // processed (in the piece at hand), and the frame bytes as bytes with the
  // end of the entries changed since.
  std::span<const std::uint8_t> piece_;  // the bytes being pushed
  const std::uint8_t* pendingFrame_ = nullptr;
  std::size_t pendingKept_ = 0;
  std::int64_t pendingLength_ = 0;
  std::array<std::uint8_t, 513> frameBytes_{};
  std::size_t frameBytesChangedEnd_ = 0;
};

}  // namespace vornel
