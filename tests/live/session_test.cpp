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
#include "live/session/serial_settings.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::BeaconData28;
using testing::BinaryStamp;
using testing::Frame;

// Epoch milliseconds that every clock in this file starts from; expected stamps and arrivals below
// are this value plus whole seconds, or the far-off t.
constexpr std::int64_t kClockStart = 1797033600000;  // 2026-12-12 00:00:00 UTC

// Views the string's bytes as the span Push takes, without copying, so the string must outlive the
// call; every piece here lives in its case for the whole loop.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One call to RecordFrame, kept as plain values so whole runs compare with the defaulted ==. The
// bytes begin with the KISS command byte, as the expected '\0' + b1 in the cases show.
struct RecordedFrame {
  std::string bytes;
  std::int64_t stamp;
  std::int64_t arrival;  // by this machine's clock, whatever the stamp
  friend bool operator==(const RecordedFrame&, const RecordedFrame&) = default;
};

// Keeps every frame the session hands its recorder, in call order, so a case can compare the whole
// list at once.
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
  // Returns the reading and only then advances, so the first call gives kClockStart and the second
  // kClockStart + 1000; the expected arrivals in the cases count on one reading per recorded
  // frame.
  std::int64_t operator()() {
    const std::int64_t now = next;
    next += 1000;
    return now;
  }
};

// Fixed eight bytes and the given obc value through BeaconData28; the session counts frames built
// this way as beacons, as the cases' beacon counts show.
std::string Beacon(std::uint32_t obc) { return BeaconData28({1, 2, 3, 4, 5, 6, 7, 8}, obc); }
// A frame the session records but does not take as a beacon: in the first case it is recorded
// while the beacon count stays 1.
std::string Foreign() { return std::string("\x82\xa0\xa4\xa6\x40\x40\x60\x03\xf0hello", 13); }
// A binary stamp whose second byte is rewritten to carry the port in its high four bits and 9 in
// its low four; port 5 gives 0x59 and port 2 gives 0x29, so the port filter can be tried on stamps
// as well as frames.
std::string StampOnPort(std::int64_t millis, std::uint8_t port) {
  std::string stamp = BinaryStamp(millis);
  stamp[1] = static_cast<char>(0x09U | (port << 4U));
  return stamp;
}

// Each wait doubles from 1000 ms until doubling would pass 30000: 16000 doubled is 32000, so the
// sixth and seventh waits are held at 30000. Succeeded starts the series over at 1000.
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

// One scenario for the session: the port to keep (none means any), the bytes in the order they
// arrive, whether the link closes after them, and every frame and count expected at the end.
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
  // Five thousand seconds past the clock's start, so a frame that carries t as its stamp cannot be
  // mistaken for one stamped by a clock reading.
  const std::int64_t t = kClockStart + 5'000'000;
  // Frame's second argument is the command byte leading the recorded bytes, 0x30 and 0x50 for
  // ports 3 and 5. A stamp is spent on the next frame taken; the frame after that falls back to
  // the clock. With port 2 chosen, the stamp and the frame on port 0 are the two ignored. Commands
  // 0x01, 0x06, 0x0C and the lone 0xFF between two FENDs make the four ignored. The garbage and
  // oversized cases record b1 at kClockStart: what is dropped takes no clock reading.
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

// Every case starts from a fresh store, recorder, session and clock, so counts and readings never
// carry over between cases.
TEST(KissLinkSession, FiltersStampsAndDropsWhatCannotBeAFrame) {
  for (const SessionCase& c : SessionCases()) {
    SCOPED_TRACE(c.name);
    testing::BeaconList store;
    MemoryRecorder recorder;
    // An empty kissPort makes the filter take every port.
    KissLinkSession session(&store, &recorder, LinkFilter{c.kissPort}, TickingClock{});
    for (const std::string& piece : c.pieces) {
      session.Push(AsBytes(piece));
    }
    // Cases whose last frame is incomplete close here, so the session has to settle the bytes it
    // still holds; their cutOff counts follow from this close.
    if (c.closeAtEnd) {
      session.LinkClosed();
    }
    EXPECT_EQ(recorder.frames, c.recorded);
    // Every recorded frame counts once in frames, beacon or not, while only beacons reach the
    // store, so its record count must equal the beacon count.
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
  // A stamp followed by only the first 12 bytes of a frame, then a close: the partial frame counts
  // as one cut-off, and the waiting stamp must not carry over into the next stream.
  session.Push(AsBytes(BinaryStamp(kClockStart + 99) + Frame(Beacon(1)).substr(0, 12)));
  session.LinkClosed();
  // The new stream begins mid-frame: its bytes up to the first FEND are no frame.
  session.Push(AsBytes(Beacon(9) + Frame(Beacon(2))));
  // Beacon(2) must get kClockStart as its stamp, not the earlier kClockStart + 99, which shows the
  // stamp was forgotten; ASSERT stops the test before frames[0] is read from an empty list.
  ASSERT_EQ(recorder.frames.size(), 1U);
  EXPECT_EQ(recorder.frames[0], (RecordedFrame{'\0' + Beacon(2), kClockStart, kClockStart}));
  EXPECT_EQ(session.Counts().cutOff, 1U);
}

// The TNC's stamps against this machine's clock, a second later at each
// stamp: told once, beyond two seconds either way.
TEST(KissLinkSession, AClockOffByMoreThanTwoSecondsIsToldOnce) {
  // Each offset is how far a stamp is ahead (+) or behind (−) the clock's reading. {5000, 5000,
  // 9000} is told only once although 9000 differs; exactly 2000 either way is never told; 2001 is.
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
    // The clock lambda reads now by reference, so the session sees the same reading each stamp was
    // built from, and the offset it finds is exactly the case's.
    KissLinkSession session(&store, nullptr, {}, [&now] { return now; });
    std::vector<std::int64_t> told;
    session.SetClockOffsetHandler([&told](std::int64_t offset) { told.push_back(offset); });
    for (const std::int64_t offset : c.stampOffsets) {
      session.Push(AsBytes(BinaryStamp(now + offset) + Frame(Beacon(1))));
      // Advanced after the push, so the next stamp is compared against a new reading one second
      // on.
      now += 1000;
    }
    EXPECT_EQ(told, c.told);
  }
}

// The escapes backslash-r, -n, -t, a doubled backslash and backslash-x with two hex digits become
// their bytes; anything else after a backslash, or a backslash at the end, is an error whose
// message starts with the expected text.
TEST(SerialSettings, TheInitTextsEscapesToBytes) {
  struct Case {
    std::string_view text;
    std::string bytes;  // when right
    std::string error;  // the start of the message when wrong
  };
  const std::vector<Case> cases = {
      {"KISS ON\\rRESTART\\r", "KISS ON\rRESTART\r", ""},
      {"", "", ""},
      {"a\\nb\\tc\\\\d", "a\nb\tc\\d", ""},
      // A KISS command frame (TXDELAY 50), FEND and all, upper and lower case hex.
      {"\\xC0\\x01\\x32\\xc0", std::string("\xC0\x01\x32\xC0", 4), ""},
      {"\\x00", std::string(1, '\0'), ""},
      // Bytes that are no escape stay what they are, UTF-8 included.
      {"MODE \xC3\xA9 %s \"q\"", "MODE \xC3\xA9 %s \"q\"", ""},
      {"KISS ON\\", "", "ends in a lone \\"},
      {"\\q", "", "has an unknown escape \\q"},
      {"\\xG0", "", "has \\x without two hex digits"},
      {"\\x4", "", "has \\x without two hex digits"},
      {"abc\\x", "", "has \\x without two hex digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const InitTextResult result = ParseInitText(c.text);
    if (c.error.empty()) {
      EXPECT_EQ(result.error, "");
      EXPECT_EQ(result.bytes, c.bytes);
    } else {
      // rfind from position 0 can match only at the start, so this checks that the message begins
      // with the expected text and lets it go on after.
      EXPECT_EQ(result.error.rfind(c.error, 0), 0U) << result.error;
    }
  }
  // Long enough for a few commands, not for a file.
  EXPECT_EQ(ParseInitText(std::string(kMaxInitBytes, 'x')).error, "");
  // kMaxInitBytes − 1 plain bytes and two \r escapes decode to one byte more than the limit and
  // are refused with this exact message.
  EXPECT_EQ(ParseInitText(std::string(kMaxInitBytes - 1, 'x') + "\\r\\r").error,
            "is longer than " + std::to_string(kMaxInitBytes) + " bytes");
}

// Only the listed rates parse; 9601, 96000, 0, a sign, a trailing space, the empty text and 230400
// do not, and BaudRateProblem reports a problem in exactly the cases where ParseBaudRate gives no
// rate.
TEST(SerialSettings, SpeedsAndDevicesAreChecked) {
  struct Case {
    std::string_view baud;
    std::optional<std::int32_t> rate;
  };
  for (const Case& c : std::vector<Case>{{"1200", 1200},
                                         {"9600", 9600},
                                         {"115200", 115200},
                                         {"9601", std::nullopt},
                                         {"96000", std::nullopt},
                                         {"0", std::nullopt},
                                         {"-9600", std::nullopt},
                                         {"9600 ", std::nullopt},
                                         {"", std::nullopt},
                                         {"230400", std::nullopt}}) {
    SCOPED_TRACE(std::string(c.baud));
    EXPECT_EQ(ParseBaudRate(c.baud), c.rate);
    EXPECT_EQ(BaudRateProblem(c.baud).has_value(), !c.rate.has_value());
  }
  EXPECT_EQ(BaudRateProblem("x"), "needs one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200");

  // A long device path and a COM name pass, the empty text gets the message, and a trailing
  // newline or 5000 characters are refused.
  EXPECT_EQ(SerialDeviceProblem("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12-if00-port0"), std::nullopt);
  EXPECT_EQ(SerialDeviceProblem("COM5"), std::nullopt);
  EXPECT_EQ(SerialDeviceProblem(""), "needs a device, such as /dev/ttyUSB0 or COM5");
  EXPECT_TRUE(SerialDeviceProblem("/dev/ttyUSB0\n").has_value());
  EXPECT_TRUE(SerialDeviceProblem(std::string(5000, 'a')).has_value());
  SerialLinkSettings settings;
  settings.device = "/dev/ttyUSB0";
  // Only the device is set, so the name shows the default rate of 9600.
  EXPECT_EQ(SerialLinkName(settings), "/dev/ttyUSB0 at 9600");
}

}  // namespace
}  // namespace vornel
