#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vornel {

// KISS framing bytes.
inline constexpr std::uint8_t kFend = 0xC0;
inline constexpr std::uint8_t kFesc = 0xDB;
inline constexpr std::uint8_t kTfend = 0xDC;
inline constexpr std::uint8_t kTfesc = 0xDD;

// Bytes of one frame kept in memory; a longer frame is only counted (it can
// be neither a beacon nor a time stamp), so a broken stream cannot exhaust
// memory.
inline constexpr std::size_t kMaxKeptFrameLength = std::size_t{64} * 1024;

// Receives the frames a KissDeframer finds.
class FrameSink {
 public:
  FrameSink() = default;
  FrameSink(const FrameSink&) = default;
  FrameSink& operator=(const FrameSink&) = default;
  FrameSink(FrameSink&&) = default;
  FrameSink& operator=(FrameSink&&) = default;
  virtual ~FrameSink() = default;

  // One whole, un-escaped frame of `length` bytes, command byte included,
  // of which the first `kept` (at most kMaxKeptFrameLength) lie at `frame`.
  // The bytes are valid only during the call.
  virtual void OnFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length) = 0;
};

// The one KISS deframer: a push parser fed pieces of a byte stream of any
// size and in any split, from a file or a socket alike.
//
// Rules: every FEND ends the frame in progress; bytes before the first FEND
// of a stream are no frame; back-to-back FENDs hold no frame; FESC TFEND and
// FESC TFESC stand for FEND and FESC, any other FESC stays as it is.
class KissDeframer {
 public:
  explicit KissDeframer(FrameSink& sink) : sink_(&sink) {}

  void Push(std::span<const std::uint8_t> bytes);
  void Push(const std::uint8_t* bytes, std::size_t count) { Push({bytes, count}); }
  // The end of the stream: a frame still open is handed out as it stands
  // (a log cut off inside its last frame), and the next byte pushed starts
  // a new stream.
  void Finish();
  // The end of the stream without handing out an open frame (a link that
  // broke off mid-frame). True when a frame was cut off.
  bool Abandon();

  // True while a frame has begun but not ended.
  [[nodiscard]] bool InFrame() const { return frameCount_ > 0 || escapePending_; }

 private:
  const std::uint8_t* HandPlainFrames(const std::uint8_t* from, const std::uint8_t* end);
  void Keep(const std::uint8_t* from, std::size_t length);
  void EndFrame();
  void Restart();

  FrameSink* sink_;
  bool seenFirstFend_ = false;
  bool escapePending_ = false;
  std::vector<std::uint8_t> frame_;  // un-escaped, at most kMaxKeptFrameLength
  std::int64_t frameCount_ = 0;      // un-escaped length, also past the kept part
};

// Appends one KISS frame: FEND, command byte, escaped data, FEND.
void AppendKissFrame(std::string& out, std::uint8_t command, std::string_view data);

}  // namespace vornel
