#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vornel {

// The frame a decoder read last, for whoever shows or checks it (a view of
// the frame, the tests, the fuzz checks). A decoder keeps one up to date
// only while it is attached (KissDecoder::SetLastFrame); a decoder without
// one does none of this work.
class LastFrame {
 public:
  static constexpr std::size_t kFrameBytesLast = 512;

  // Bytes after the command byte of the frame last read, index 1 to 512
  // (index 0 unused); the two entries just past the frame read 0, entries
  // past those keep what longer frames left.
  std::array<double, kFrameBytesLast + 1> FrameBytes{};
  // The kept bytes after the command byte as upper-case hex digits.
  std::string FrameHex;
  // Length of the frame last read, command byte included.
  std::int64_t FrameLength = 0;
  // The byte last read from the stream.
  std::uint8_t InByte = 0;

  // A piece of the stream, as the decoder is given it.
  void OnBytes(std::span<const std::uint8_t> bytes);
  // A frame, as FrameSink::OnFrame hands it out.
  void OnFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length);
};

}  // namespace vornel
