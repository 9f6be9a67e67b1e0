/*
 * Mirrors the decoder's latest input: OnBytes keeps the last stream byte, while OnFrame copies up
 * to 512 kept bytes after the command byte into FrameBytes and rebuilds FrameHex from all of them.
 */
#include "kiss/last_frame.hpp"

#include <algorithm>

#include "common/hex.hpp"

namespace vornel {

void LastFrame::OnBytes(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) {
    InByte = bytes.back();
  }
}

void LastFrame::OnFrame(const std::uint8_t* frame, std::size_t kept, std::int64_t length) {
  FrameLength = length;
  const std::size_t after = kept > 0 ? kept - 1 : 0;  // bytes after the command byte
  const std::size_t filled = std::min(after, kFrameBytesLast);
  for (std::size_t i = 1; i <= filled; ++i) {
    FrameBytes[i] = frame[i];
  }
  // A length of 5 zeroes entries 5 and 6. A length of 0 or beyond 512 touches none.
  for (std::int64_t i = length; i <= length + 1; ++i) {
    if (i >= 1 && i <= static_cast<std::int64_t>(kFrameBytesLast)) {
      FrameBytes[static_cast<std::size_t>(i)] = 0;
    }
  }
  FrameHex.clear();
  AppendHex(FrameHex, frame + 1, after);
}

}  // namespace vornel
