// The live link's session without Qt (live/session): port and command
// filter, stamp rule and arrival times, frames cut off or too long, the TNC's
// clock, the reconnect back-off. The day files: day_file_test.cpp.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kiss/beacon_layout.hpp"
#include "kiss/kiss_decoder.hpp"
#include "live/session/kiss_link.hpp"
#include "live/session/reconnect_backoff.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::BeaconData28;
using testing::BinaryStamp;
using testing::Frame;

constexpr std::int64_t kClockStart = 1797033600000;  // 2026-12-12 00:00:00 UTC

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct RecordedFrame {
  std::string bytes;
  std::int64_t stamp;
  std::int64_t arrival;  // by this machine's clock, whatever the stamp
  friend bool operator==(const RecordedFrame&, const RecordedFrame&) = default;
};

class MemoryRecorder final : public LinkFrameRecorder {
 public:
  void RecordFrame(std::span<const std::uint8_t> frame, std::int64_t stampMillis,
                   std::int64_t arrivalMillis) override {
    frames.push_back(
        {std::string(reinterpret_cast<const char*>(frame.data()), frame.size()), stampMillis, arrivalMillis});
  }
  std::vector<RecordedFrame> frames;
};

// A clock that ticks one second per reading, from kClockStart.
struct TickingClock {
  std::int64_t next = kClockStart;
  std::int64_t operator()() {
    const std::int64_t now = next;
    next += 1000;
    return now;
  }
};

std::string Beacon(std::uint32_t obc) { return BeaconData28({1, 2, 3, 4, 5, 6, 7, 8}, obc); }
std::string Foreign() { return std::string("\x82\xa0\xa4\xa6\x40\x40\x60\x03\xf0hello", 13); }
std::string StampOnPort(std::int64_t millis, std::uint8_t port) {
  std::string stamp = BinaryStamp(millis);
  stamp[1] = static_cast<char>(0x09U | (port << 4U));
  return stamp;
}

TEST(ReconnectBackoff, DoublesFromOneSecondToThirtyAndStartsOverAfterAConnect) {
  Backoff backoff = ReconnectBackoff();
  std::vector<std::int64_t> delays;
  for (int i = 0; i < 7; ++i) {
    delays.push_back(backoff.NextWaitMillis());
  }
  EXPECT_EQ(delays, (std::vector<std::int64_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
  backoff.Succeeded();
  EXPECT_EQ(backoff.NextWaitMillis(), 1000);
}

struct SessionCase {
  const char* name;
  std::optional<std::uint8_t> kissPort;
  std::vector<std::string> pieces;  // pushed one by one
  bool closeAtEnd;
  std::vector<RecordedFrame> recorded;
  std::uint64_t beacons;
  std::uint64_t ignored;
  std::uint64_t cutOff;
  std::uint64_t oversized;
};

std::vector<SessionCase> SessionCases() {
  const std::string b1 = Beacon(1);
  const std::string b2 = Beacon(2);
  const std::string f = Foreign();
  const std::int64_t t = kClockStart + 5'000'000;
  return {
      {"unstamped frames take the clock at arrival",
       {},
       {Frame(b1) + Frame(f)},
       false,
       {{'\0' + b1, kClockStart, kClockStart}, {'\0' + f, kClockStart + 1000, kClockStart + 1000}},
       1,
       0,
       0,
       0},
      {"a stamp stamps the one frame after it; each frame arrives by the clock",
       {},
       {BinaryStamp(t) + Frame(b1) + Frame(b2)},
       false,
       {{'\0' + b1, t, kClockStart}, {'\0' + b2, kClockStart + 1000, kClockStart + 1000}},
       2,
       0,
       0,
       0},
      {"a stamp split across pieces still stamps its frame",
       {},
       {BinaryStamp(t).substr(0, 4), BinaryStamp(t).substr(4) + Frame(b1).substr(0, 9), Frame(b1).substr(9)},
       false,
       {{'\0' + b1, t, kClockStart}},
       1,
       0,
       0,
       0},
      {"any port by default",
       {},
       {Frame(b1, 0x30) + StampOnPort(t, 5) + Frame(b2, 0x50)},
       false,
       {{"\x30" + b1, kClockStart, kClockStart}, {"\x50" + b2, t, kClockStart + 1000}},
       2,
       0,
       0,
       0},
      {"only the chosen port, its stamps too",
       std::uint8_t{2},
       {StampOnPort(t, 0) + Frame(b1) + Frame(b2, 0x20) + StampOnPort(t + 7, 2) + Frame(b1, 0x20)},
       false,
       {{"\x20" + b2, kClockStart, kClockStart}, {"\x20" + b1, t + 7, kClockStart + 1000}},
       2,
       2,
       0,
       0},
      {"other commands are ignored",
       {},
       {Frame("\x20", 0x01) + Frame(b1, 0x06) + "\xC0\xFF\xC0" + Frame(b1, 0x0C)},
       false,
       {},
       0,
       4,
       0,
       0},
      {"garbage before the first FEND is no frame",
       {},
       {std::string(5000, 'x') + Frame(b1)},
       false,
       {{'\0' + b1, kClockStart, kClockStart}},
       1,
       0,
       0,
       0},
      {"a frame longer than a TNC sends is dropped",
       {},
       {Frame(std::string(kMaxLinkFrameLength, 'a')) + Frame(b1)},
       false,
       {{'\0' + b1, kClockStart, kClockStart}},
       1,
       0,
       0,
       1},
      {"a frame cut off by the close is dropped",
       {},
       {Frame(b1) + Frame(b2).substr(0, 20)},
       true,
       {{'\0' + b1, kClockStart, kClockStart}},
       1,
       0,
       1,
       0},
      {"a megabyte without FEND is one cut-off frame",
       {},
       {"\xC0" + std::string(1 << 20, 'z')},
       true,
       {},
       0,
       0,
       1,
       0},
      {"a stamp waiting at the close stamps nothing after it",
       {},
       {BinaryStamp(t), ""},
       true,
       {},
       0,
       0,
       0,
       0},
  };
}

TEST(KissLinkSession, FiltersStampsAndDropsWhatCannotBeAFrame) {
  for (const SessionCase& c : SessionCases()) {
    SCOPED_TRACE(c.name);
    testing::BeaconList store;
    MemoryRecorder recorder;
    KissLinkSession session(&store, &recorder, LinkFilter{c.kissPort}, TickingClock{});
    for (const std::string& piece : c.pieces) {
      session.Push(AsBytes(piece));
    }
    if (c.closeAtEnd) {
      session.LinkClosed();
    }
    EXPECT_EQ(recorder.frames, c.recorded);
    EXPECT_EQ(session.Counts().frames, c.recorded.size());
    EXPECT_EQ(session.Counts().beacons, c.beacons);
    EXPECT_EQ(store.RecordCount(), static_cast<std::int32_t>(c.beacons));
    EXPECT_EQ(session.Counts().ignored, c.ignored);
    EXPECT_EQ(session.Counts().cutOff, c.cutOff);
    EXPECT_EQ(session.Counts().oversized, c.oversized);
  }
}

TEST(KissLinkSession, AfterAReconnectTheNewStreamIsReadAndAnOldStampIsForgotten) {
  testing::BeaconList store;
  MemoryRecorder recorder;
  KissLinkSession session(&store, &recorder, {}, TickingClock{});
  session.Push(AsBytes(BinaryStamp(kClockStart + 99) + Frame(Beacon(1)).substr(0, 12)));
  session.LinkClosed();
  // The new stream begins mid-frame: its bytes up to the first FEND are no frame.
  session.Push(AsBytes(Beacon(9) + Frame(Beacon(2))));
  ASSERT_EQ(recorder.frames.size(), 1U);
  EXPECT_EQ(recorder.frames[0], (RecordedFrame{'\0' + Beacon(2), kClockStart, kClockStart}));
  EXPECT_EQ(session.Counts().cutOff, 1U);
}

// The TNC's stamps against this machine's clock, a second later at each
// stamp: told once, beyond two seconds either way.
TEST(KissLinkSession, AClockOffByMoreThanTwoSecondsIsToldOnce) {
  struct Case {
    std::vector<std::int64_t> stampOffsets;  // from the clock's reading at each stamp
    std::vector<std::int64_t> told;
  };
  const std::vector<Case> cases = {
      {{5000, 5000, 9000}, {5000}},
      {{-5000}, {-5000}},
      {{2000, -2000, 0}, {}},
      {{1500, 2001}, {2001}},
  };
  for (const Case& c : cases) {
    testing::BeaconList store;
    std::int64_t now = kClockStart;
    KissLinkSession session(&store, nullptr, {}, [&now] { return now; });
    std::vector<std::int64_t> told;
    session.SetClockOffsetHandler([&told](std::int64_t offset) { told.push_back(offset); });
    for (const std::int64_t offset : c.stampOffsets) {
      session.Push(AsBytes(BinaryStamp(now + offset) + Frame(Beacon(1))));
      now += 1000;
    }
    EXPECT_EQ(told, c.told);
  }
}

}  // namespace
}  // namespace vornel
