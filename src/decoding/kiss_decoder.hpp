#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/record_store.hpp"

namespace vornel {

// KISS framing bytes.
inline constexpr std::uint8_t kFend = 0xC0;
inline constexpr std::uint8_t kFesc = 0xDB;
inline constexpr std::uint8_t kTfend = 0xDC;
inline constexpr std::uint8_t kTfesc = 0xDD;

// Un-escaped length of a beacon frame, command byte included.
inline constexpr std::int64_t kBeaconFrameLength = 29;
// Bytes of one frame kept in memory; a longer frame is only counted (it can
// be neither a beacon nor a time stamp), so a broken log cannot exhaust memory.
inline constexpr std::size_t kMaxKeptFrameLength = std::size_t{64} * 1024;

// How the decoder reaches the window. Every call has a default that does
// nothing, so decoding runs the same without a window.
class DecoderListener {
 public:
  DecoderListener() = default;
  DecoderListener(const DecoderListener&) = default;
  DecoderListener& operator=(const DecoderListener&) = default;
  DecoderListener(DecoderListener&&) = default;
  DecoderListener& operator=(DecoderListener&&) = default;
  virtual ~DecoderListener() = default;

  virtual void SetBusy(bool /*busy*/) {}
  // One line per beacon frame: "29 | " and the frame's hex digits, CR LF.
  virtual void AppendFrameLog(std::string_view /*line*/) {}
  // A log file could not be opened; `text` is the "Open Error" message.
  virtual void ShowOpenError(std::string_view /*title*/, std::string_view /*text*/) {}
  // Reading stopped early (an I/O error after the file was opened).
  virtual void ReportReadError(std::string_view /*text*/) {}
  // A file is done (also an empty one): the window selects channel 3 and
  // brings the record navigator up to date.
  virtual void FileDecoded() {}
};

struct DecodeFileResult {
  bool opened = false;
  bool complete = false;  // read to its end
  int errorNumber = 0;
  std::string message;  // the text shown for a failure, empty on success
};

std::string OpenErrorText(std::string_view path, int errorNumber, std::string_view description);

// The decoder's whole state: the record store and the frame in hand. One
// object per window (or per exporter run), so every test starts clean.
class KissDecoder {
 public:
  explicit KissDecoder(DecoderListener* listener = nullptr) : listener_(listener) {}

  // Empties the record store; the time stamp and the frame state stay.
  void InitChannels();

  // Reads one log file to its end and appends its beacons to the store.
  DecodeFileResult DecodeKissFile(const std::string& path);

  // Decodes a whole log held in memory, as DecodeKissFile does a file,
  // without the window calls.
  void DecodeKissBytes(const std::uint8_t* bytes, std::size_t count);

  [[nodiscard]] std::int32_t RecordCount() const { return Records.RecordCount(); }

  // The record store, indices 1 to RecordCount().
  RecordStore Records;
  // Bytes after the command byte of the frame last read, index 1 to 512
  // (index 0 unused); entries past the frame keep what longer frames left.
  std::array<double, 513> FrameBytes{};
  // Those bytes as upper-case hex digits.
  std::string FrameHex;
  // Text of the most recent reception time stamp; kept across files.
  std::string RxTimeText;
  // Length of the frame last read, command byte included.
  std::int64_t FrameLength = 0;
  // The byte last read from the log.
  std::uint8_t InByte = 0;

 private:
  void BeginLog();
  void Feed(const std::uint8_t* bytes, std::size_t count);
  const std::uint8_t* ProcessPlainFrames(const std::uint8_t* from, const std::uint8_t* end);
  void EndFrame();
  void ProcessFrame(const std::uint8_t* frame, std::size_t kept);
  bool TakeTimeStamp(const std::uint8_t* frame, std::size_t length);
  void DecodeBeacon(const std::uint8_t* frame);
  void ApplyPendingFrameBytes();
  void UpdateFrameState();
  static std::size_t FrameBytesReach(std::int64_t length);

  DecoderListener* listener_;
  // Framing state of the log being read.
  bool seenFirstFend_ = false;
  bool escapePending_ = false;
  std::vector<std::uint8_t> frame_;  // un-escaped, at most kMaxKeptFrameLength
  std::int64_t frameCount_ = 0;      // un-escaped length, also past the kept part
  std::string logLine_;
  // FrameHex and FrameBytes are brought up to date once a piece of the log
  // is done (and before a log line goes to the window), not for every frame.
  // Until then: the frame last processed (in the piece at hand), and the
  // frame bytes as bytes with the end of the entries changed since.
  const std::uint8_t* pendingFrame_ = nullptr;
  std::size_t pendingKept_ = 0;
  std::int64_t pendingLength_ = 0;
  std::array<std::uint8_t, 513> frameBytes_{};
  std::size_t frameBytesChangedEnd_ = 0;
};

}  // namespace vornel
