// The live link's core without Qt (live/session): port and command filter,
// stamp rule, frames cut off or too long, the reconnect back-off and the
// day-file recorder.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kiss/beacon_layout.hpp"
#include "kiss/kiss_decoder.hpp"
#include "live/session/day_file_recorder.hpp"
#include "live/session/kiss_link.hpp"
#include "live/session/reconnect_policy.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::BeaconData28;
using testing::BinaryStamp;
using testing::Frame;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

constexpr std::int64_t kClockStart = 1797033600000;  // 2026-12-12 00:00:00 UTC

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct RecordedFrame {
  std::string bytes;
  std::int64_t millis;
  friend bool operator==(const RecordedFrame&, const RecordedFrame&) = default;
};

class MemoryRecorder final : public LinkFrameRecorder {
 public:
  void RecordFrame(std::span<const std::uint8_t> frame, std::int64_t unixMillis) override {
    frames.push_back({std::string(reinterpret_cast<const char*>(frame.data()), frame.size()), unixMillis});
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

TEST(ReconnectPolicy, DoublesFromOneSecondToThirtyAndStartsOverAfterAConnect) {
  ReconnectPolicy policy;
  std::vector<std::int64_t> delays;
  for (int i = 0; i < 7; ++i) {
    delays.push_back(policy.NextDelayMillis());
  }
  EXPECT_EQ(delays, (std::vector<std::int64_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
  policy.Connected();
  EXPECT_EQ(policy.NextDelayMillis(), 1000);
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
       {{'\0' + b1, kClockStart}, {'\0' + f, kClockStart + 1000}},
       1,
       0,
       0,
       0},
      {"a stamp stamps the one frame after it",
       {},
       {BinaryStamp(t) + Frame(b1) + Frame(b2)},
       false,
       {{'\0' + b1, t}, {'\0' + b2, kClockStart}},
       2,
       0,
       0,
       0},
      {"a stamp split across pieces still stamps its frame",
       {},
       {BinaryStamp(t).substr(0, 4), BinaryStamp(t).substr(4) + Frame(b1).substr(0, 9), Frame(b1).substr(9)},
       false,
       {{'\0' + b1, t}},
       1,
       0,
       0,
       0},
      {"any port by default",
       {},
       {Frame(b1, 0x30) + StampOnPort(t, 5) + Frame(b2, 0x50)},
       false,
       {{"\x30" + b1, kClockStart}, {"\x50" + b2, t}},
       2,
       0,
       0,
       0},
      {"only the chosen port, its stamps too",
       std::uint8_t{2},
       {StampOnPort(t, 0) + Frame(b1) + Frame(b2, 0x20) + StampOnPort(t + 7, 2) + Frame(b1, 0x20)},
       false,
       {{"\x20" + b2, kClockStart}, {"\x20" + b1, t + 7}},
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
       {{'\0' + b1, kClockStart}},
       1,
       0,
       0,
       0},
      {"a frame longer than a TNC sends is dropped",
       {},
       {Frame(std::string(kMaxLinkFrameLength, 'a')) + Frame(b1)},
       false,
       {{'\0' + b1, kClockStart}},
       1,
       0,
       0,
       1},
      {"a frame cut off by the close is dropped",
       {},
       {Frame(b1) + Frame(b2).substr(0, 20)},
       true,
       {{'\0' + b1, kClockStart}},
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
  EXPECT_EQ(recorder.frames[0], (RecordedFrame{'\0' + Beacon(2), kClockStart}));
  EXPECT_EQ(session.Counts().cutOff, 1U);
}

// Records what the recorder says.
struct RecorderEvents final : RecorderListener {
  void RecordingTo(const std::filesystem::path& path, bool shared) override {
    opened.push_back({path, shared});
  }
  void RecordingFailed(const RecordingError& error) override { failures.push_back(error); }
  void RecordingResumed() override { ++resumed; }
  void FreeSpaceChanged(const FreeSpace& space) override { spaces.push_back(space); }
  std::vector<std::pair<std::filesystem::path, bool>> opened;
  std::vector<RecordingError> failures;
  int resumed = 0;
  std::vector<FreeSpace> spaces;
};

void RecordBeacon(DayFileRecorder& recorder, std::uint32_t obc, std::int64_t millis) {
  const std::string frame = '\0' + Beacon(obc);
  recorder.RecordFrame(AsBytes(frame), millis);
}

// Every record of a log file: its clock value and reception time.
std::vector<std::pair<double, std::optional<std::int64_t>>> FileRecords(const std::filesystem::path& path) {
  testing::KissTestDecoder decoder;
  EXPECT_TRUE(decoder.DecodeKissFile(path).complete()) << path;
  std::vector<std::pair<double, std::optional<std::int64_t>>> records;
  for (std::int32_t i = 1; i <= decoder.RecordCount(); ++i) {
    records.emplace_back(ChannelValue(0, decoder.Records.ChannelByte(i, 0)),
                         decoder.Records.ReceptionMillis(i));
  }
  return records;
}

// The TNC's stamps against this machine's clock (which reads kClockStart,
// then a second more at each reading): told once, beyond two seconds either way.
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
    KissLinkSession session(&store, nullptr, {}, TickingClock{});
    std::vector<std::int64_t> told;
    session.SetClockOffsetHandler([&told](std::int64_t offset) { told.push_back(offset); });
    std::int64_t now = kClockStart;
    for (const std::int64_t offset : c.stampOffsets) {
      session.Push(AsBytes(BinaryStamp(now + offset) + Frame(Beacon(1))));
      now += 1000;
    }
    EXPECT_EQ(told, c.told);
  }
}

TEST(DayFileRecorder, FreeSpaceBelowTheMinimumIsToldOnceAndAgainWhenItIsBack) {
  const TempFolder folder;
  RecorderEvents events;
  DayFileRecorder recorder(folder.path(), &events);
  recorder.SetMinimumFreeBytes(std::numeric_limits<std::uint64_t>::max());  // more than any disk
  RecordBeacon(recorder, 1, kClockStart);                                   // a new day file: checked
  RecordBeacon(recorder, 2, kClockStart + 1000);
  recorder.CheckFreeSpace();
  ASSERT_EQ(events.spaces.size(), 1U);
  EXPECT_TRUE(events.spaces[0].low);
  EXPECT_EQ(events.spaces[0].folder, folder.path());
  EXPECT_TRUE(recorder.LowOnSpace());
  EXPECT_EQ(recorder.WrittenFrames(), 2U);  // recording goes on

  recorder.SetMinimumFreeBytes(1);
  recorder.CheckFreeSpace();
  recorder.CheckFreeSpace();
  ASSERT_EQ(events.spaces.size(), 2U);
  EXPECT_FALSE(events.spaces[1].low);
  EXPECT_GT(events.spaces[1].availableBytes, 0U);
  EXPECT_EQ(FileRecords(folder / DayFileName(kClockStart)).size(), 2U);
}

TEST(DayFileRecorder, AppendsToTheDayFileAndNeverTruncatesIt) {
  const TempFolder folder;
  const std::filesystem::path day = folder.path() / "vornel-2026-12-12.kss";
  const std::string earlier = BinaryStamp(kClockStart + 1) + Frame(Beacon(7));
  WriteFile(day, earlier);
  {
    DayFileRecorder recorder(folder.path());
    RecordBeacon(recorder, 8, kClockStart + 2);
    // Written as it comes, before the recorder closes.
    EXPECT_EQ(ReadFile(day), earlier + BinaryStamp(kClockStart + 2) + Frame(Beacon(8)));
    EXPECT_EQ(recorder.CurrentPath(), day);
  }
  DayFileRecorder again(folder.path());
  RecordBeacon(again, 9, kClockStart + 3);
  const std::string written = ReadFile(day);
  EXPECT_EQ(written.substr(0, earlier.size()), earlier);
  EXPECT_EQ(testing::KissTestDecoder(written).RecordCount(), 3);
}

TEST(DayFileRecorder, TheUtcDayOfEachFrameNamesItsFile) {
  const TempFolder folder;
  DayFileRecorder recorder(folder.path());
  const std::int64_t lastOfDay = kClockStart - 1;  // 2026-12-11 23:59:59.999
  RecordBeacon(recorder, 1, lastOfDay);
  RecordBeacon(recorder, 2, kClockStart);
  RecordBeacon(recorder, 3, kClockStart + 86'400'000);
  using Records = std::vector<std::pair<double, std::optional<std::int64_t>>>;
  const Records firstDay = FileRecords(folder.path() / "vornel-2026-12-11.kss");
  const Records secondDay = FileRecords(folder.path() / "vornel-2026-12-12.kss");
  const Records thirdDay = FileRecords(folder.path() / "vornel-2026-12-13.kss");
  ASSERT_EQ(firstDay.size(), 1U);
  ASSERT_EQ(secondDay.size(), 1U);
  ASSERT_EQ(thirdDay.size(), 1U);
  EXPECT_EQ(firstDay[0].second, lastOfDay);
  EXPECT_EQ(secondDay[0].second, kClockStart);
}

TEST(DayFileRecorder, ASecondRecorderInTheFolderWritesANumberedFile) {
  const TempFolder folder;
  RecorderEvents firstEvents;
  RecorderEvents secondEvents;
  RecorderEvents thirdEvents;
  DayFileRecorder first(folder.path(), &firstEvents);
  DayFileRecorder second(folder.path(), &secondEvents);
  DayFileRecorder third(folder.path(), &thirdEvents);
  for (std::uint32_t i = 0; i < 3; ++i) {
    RecordBeacon(first, 10 + i, kClockStart + i);
    RecordBeacon(second, 20 + i, kClockStart + i);
    RecordBeacon(third, 30 + i, kClockStart + i);
  }
  using Opened = std::vector<std::pair<std::filesystem::path, bool>>;
  EXPECT_EQ(firstEvents.opened, (Opened{{folder.path() / "vornel-2026-12-12.kss", false}}));
  EXPECT_EQ(secondEvents.opened, (Opened{{folder.path() / "vornel-2026-12-12-2.kss", true}}));
  EXPECT_EQ(thirdEvents.opened, (Opened{{folder.path() / "vornel-2026-12-12-3.kss", true}}));
  EXPECT_EQ(FileRecords(folder.path() / "vornel-2026-12-12-2.kss").size(), 3U);
  // Once the first lets go, a new recorder takes the plain name again.
  first.Close();
  RecorderEvents fourthEvents;
  DayFileRecorder fourth(folder.path(), &fourthEvents);
  RecordBeacon(fourth, 40, kClockStart + 9);
  EXPECT_EQ(fourthEvents.opened, (Opened{{folder.path() / "vornel-2026-12-12.kss", false}}));
  EXPECT_EQ(FileRecords(folder.path() / "vornel-2026-12-12.kss").size(), 4U);
}

TEST(DayFileRecorder, AnUnwritableFolderIsReportedAndTheQueueWrittenOldestFirstLater) {
  const TempFolder parent;
  const std::filesystem::path folder = parent.path() / "recordings";
  WriteFile(folder, "a file where the folder should be");
  RecorderEvents events;
  DayFileRecorder recorder(folder, &events, 3);
  for (std::uint32_t i = 1; i <= 5; ++i) {
    RecordBeacon(recorder, i, kClockStart + i);
  }
  ASSERT_EQ(events.failures.size(), 1U) << "the same failure is told once";
  EXPECT_EQ(events.failures[0].kind, RecordingError::Kind::CreateFolder);
  EXPECT_EQ(events.failures[0].path, folder);
  EXPECT_NE(events.failures[0].errorNumber, 0);
  const std::string text = RecordingErrorText(events.failures[0]);
  EXPECT_NE(text.find(folder.string()), std::string::npos) << text;
  EXPECT_EQ(recorder.WaitingFrames(), 3U);
  EXPECT_EQ(recorder.DroppedFrames(), 2U);
  EXPECT_FALSE(recorder.Retry());

  std::filesystem::remove(folder);
  std::filesystem::create_directory(folder);
  EXPECT_TRUE(recorder.Retry());
  EXPECT_EQ(events.resumed, 1);
  RecordBeacon(recorder, 6, kClockStart + 6);
  using Records = std::vector<std::pair<double, std::optional<std::int64_t>>>;
  const Records records = FileRecords(folder / "vornel-2026-12-12.kss");
  ASSERT_EQ(records.size(), 4U);
  EXPECT_EQ(records[0].second, kClockStart + 1);
  EXPECT_EQ(records[2].second, kClockStart + 3);
  EXPECT_EQ(records[3].second, kClockStart + 6);
  EXPECT_FALSE(recorder.LastError().has_value());
}

TEST(DayFileRecorder, TheRecordedLogReopensToTheRecordsAndTimesShownLive) {
  const TempFolder folder;
  testing::BeaconList live;
  DayFileRecorder recorder(folder.path());
  KissLinkSession session(&live, &recorder, {}, TickingClock{});
  const std::string stream = Frame(Beacon(1)) + Frame(Foreign()) + BinaryStamp(kClockStart + 123'456) +
                             Frame(Beacon(2)) + Frame(Beacon(3)) + Frame(Beacon(4), 0x01) +
                             BinaryStamp(kClockStart + 200'000) +
                             Frame(std::string("\xC0\xDB", 2) + Beacon(5));
  session.Push(AsBytes(stream));
  session.LinkClosed();

  testing::KissTestDecoder reopened;
  ASSERT_TRUE(reopened.DecodeKissFile(recorder.CurrentPath()).complete());
  ASSERT_EQ(live.RecordCount(), 3);
  ASSERT_EQ(reopened.RecordCount(), live.RecordCount());
  for (std::int32_t i = 1; i <= live.RecordCount(); ++i) {
    EXPECT_EQ(reopened.Records.Data(i), live.Data(i)) << i;
    EXPECT_EQ(reopened.Records.ReceptionMillis(i), live.ReceptionMillis(i)) << i;
    EXPECT_EQ(reopened.Records.RxTime(i).view(), live.RxTime(i).view()) << i;
  }
  EXPECT_EQ(live.ReceptionMillis(2), kClockStart + 123'456);
  // The foreign frame and the escaped frame are in the log too, with their times.
  const std::vector<testing::TimedFrame> frames = testing::TimedFrames(ReadFile(recorder.CurrentPath()));
  ASSERT_EQ(frames.size(), 5U);
  EXPECT_EQ(frames[1].bytes, '\0' + Foreign());
  EXPECT_EQ(frames[4].bytes, std::string("\0\xC0\xDB", 3) + Beacon(5));
  EXPECT_EQ(frames[4].millis, kClockStart + 200'000);
}

}  // namespace
}  // namespace vornel
