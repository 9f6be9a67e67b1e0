// The day files of a live link (live/session): which file a frame goes to
// and the order a day's files read back in, a file cut off by a power cut,
// the sync once a second, a folder that cannot be written, and the lock.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include "common/log_order.hpp"
#include "kiss/beacon_layout.hpp"
#include "kiss/kiss_decoder.hpp"
#include "live/session/day_file_recorder.hpp"
#include "live/session/kiss_link.hpp"
#include "test_support.hpp"

#ifndef _WIN32
extern char** environ;
#endif

namespace vornel {
namespace {

using testing::BeaconData28;
using testing::BinaryStamp;
using testing::Frame;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

constexpr std::int64_t kDay1 = 1797033600000;  // 2026-12-12 00:00:00 UTC
constexpr std::int64_t kDayMillis = 86'400'000;
constexpr std::int64_t kDay2 = kDay1 + kDayMillis;

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Beacon(std::uint32_t obc, std::uint8_t lastChannel = 80) {
  return BeaconData28({1, 2, 3, 4, 5, 6, 7, lastChannel}, obc);
}

// Records what the recorder says.
struct RecorderEvents final : RecorderListener {
  void RecordingTo(const std::filesystem::path& path, bool shared) override {
    opened.push_back({path, shared});
  }
  void RecordingFailed(const RecordingError& error) override { failures.push_back(error); }
  void FramesLost(const RecordingError& reason, std::uint64_t lostSoFar) override {
    lost.push_back({reason.kind, lostSoFar});
  }
  void RecordingResumed() override { ++resumed; }
  void FreeSpaceChanged(const FreeSpace& space) override { spaces.push_back(space); }
  std::vector<std::pair<std::filesystem::path, bool>> opened;
  std::vector<RecordingError> failures;
  std::vector<std::pair<RecordingError::Kind, std::uint64_t>> lost;
  int resumed = 0;
  std::vector<FreeSpace> spaces;
};
using Opened = std::vector<std::pair<std::filesystem::path, bool>>;

// A beacon stamped and arriving at `millis`.
void RecordBeacon(DayFileRecorder& recorder, std::uint32_t obc, std::int64_t millis) {
  const std::string frame = '\0' + Beacon(obc);
  recorder.RecordFrame(AsBytes(frame), millis, millis);
}

struct ReadRecord {
  std::uint32_t obc;
  std::optional<std::int64_t> millis;
  friend bool operator==(const ReadRecord&, const ReadRecord&) = default;
};

// Every record of the logs at `paths`, read one after another as the window
// reads a selection.
std::vector<ReadRecord> ReadBack(const std::vector<std::string>& paths) {
  testing::KissTestDecoder decoder;
  for (const std::string& path : paths) {
    EXPECT_TRUE(decoder.DecodeKissFile(path).complete()) << path;
  }
  std::vector<ReadRecord> records;
  for (std::int32_t i = 1; i <= decoder.RecordCount(); ++i) {
    records.push_back({ObcSeconds(decoder.Records.Data(i).data()), decoder.Records.ReceptionMillis(i)});
  }
  return records;
}

// Which file each record of a folder's logs came from, in the order the
// window reads the folder's files (SortLogPaths).
struct FolderReading {
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> files;  // name, OBC clocks
  std::vector<ReadRecord> records;                                        // all, in reading order
};
FolderReading ReadFolder(const std::filesystem::path& folder) {
  std::vector<std::string> paths;
  for (const std::string& name : testing::FilesIn(folder)) {
    paths.push_back((folder / name).string());
  }
  SortLogPaths(paths);
  FolderReading reading;
  for (const std::string& path : paths) {
    std::vector<std::uint32_t> clocks;
    for (const ReadRecord& record : ReadBack({path})) {
      clocks.push_back(record.obc);
    }
    reading.files.emplace_back(std::filesystem::path(path).filename().string(), clocks);
  }
  reading.records = ReadBack(paths);
  return reading;
}

// The day file follows this machine's clock at each frame's arrival, never
// the TNC's stamps; each frame keeps its stamp, or its arrival without one.
TEST(DayFileRecorder, TheMachinesDayOfArrivalNamesTheFileAndTheDaysFilesReadBackInOrder) {
  struct Arrival {
    int recorder;  // 0, or 1 for a second recorder in the same folder
    std::int64_t arrival;
    std::optional<std::int64_t> stamp;
  };
  struct Case {
    const char* name;
    std::vector<Arrival> frames;  // beacons with OBC clocks 1, 2, ...
    std::vector<std::pair<std::string, std::vector<std::uint32_t>>> files;
  };
  const std::int64_t t = kDay2 + 3'600'000;  // 2026-12-13 01:00
  const std::vector<Case> cases = {
      {"the TNC's stamps a day behind",
       {{0, t, t - kDayMillis}, {0, t + 1000, t + 1000 - kDayMillis}, {0, t + 2000, t + 2000 - kDayMillis}},
       {{"vornel-2026-12-13.kss", {1, 2, 3}}}},
      {"frames with and without stamps, the stamps a day behind",
       {{0, t, t - kDayMillis}, {0, t + 1000, {}}, {0, t + 2000, t + 2000 - kDayMillis}, {0, t + 3000, {}}},
       {{"vornel-2026-12-13.kss", {1, 2, 3, 4}}}},
      {"midnight by the machine's clock, the stamps a day ahead",
       {{0, kDay2 - 1000, kDay2 - 1000 + kDayMillis},
        {0, kDay2 - 1, {}},
        {0, kDay2, kDay2 + kDayMillis},
        {0, kDay2 + 1000, {}}},
       {{"vornel-2026-12-12.kss", {1, 2}}, {"vornel-2026-12-13.kss", {3, 4}}}},
      {"a second recorder in the folder: its file reads after the first's",
       {{0, t, t}, {1, t + 1000, {}}, {0, t + 2000, {}}, {1, t + 3000, t + 3000 - kDayMillis}},
       {{"vornel-2026-12-13.kss", {1, 3}}, {"vornel-2026-12-13_2.kss", {2, 4}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder folder;
    std::int64_t now = 0;
    std::vector<std::unique_ptr<DayFileRecorder>> recorders;
    std::vector<std::unique_ptr<KissLinkSession>> sessions;
    testing::BeaconList shown;
    for (int i = 0; i < 2; ++i) {
      recorders.push_back(std::make_unique<DayFileRecorder>(folder.path()));
      sessions.push_back(std::make_unique<KissLinkSession>(&shown, recorders.back().get(), LinkFilter{},
                                                           [&now] { return now; }));
    }
    std::vector<ReadRecord> expected;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      const Arrival& frame = c.frames[i];
      const auto obc = static_cast<std::uint32_t>(i + 1);
      now = frame.arrival;
      const std::string stamp = frame.stamp ? BinaryStamp(*frame.stamp) : std::string();
      sessions[static_cast<std::size_t>(frame.recorder)]->Push(AsBytes(stamp + Frame(Beacon(obc))));
      expected.push_back({obc, frame.stamp.value_or(frame.arrival)});
    }
    const FolderReading reading = ReadFolder(folder.path());
    EXPECT_EQ(reading.files, c.files);
    // Each record keeps the time it was shown with live.
    std::vector<ReadRecord> read = reading.records;
    std::sort(read.begin(), read.end(),
              [](const ReadRecord& a, const ReadRecord& b) { return a.obc < b.obc; });
    EXPECT_EQ(read, expected);
  }
}

#ifndef _WIN32
// A program the station starts (an alarm program) that outlives a day
// file's close must not keep the file's lock: the recorder would take its
// own file for another recorder's and go on in a numbered one.
TEST(DayFileRecorder, AProgramStartedMeanwhileHoldsNoLockOnTheDayFile) {
  const TempFolder folder;
  RecorderEvents events;
  DayFileRecorder recorder(folder.path(), &events);
  RecordBeacon(recorder, 1, kDay1);
  pid_t child = 0;
  std::string program = "sleep";
  std::string seconds = "60";
  char* arguments[] = {program.data(), seconds.data(), nullptr};
  ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, arguments, environ), 0);
#ifdef __linux__
  // Where the spawn returns before the child runs the program (qemu-user
  // forks for vfork), the child still holds every descriptor until then.
  const std::filesystem::path exe = "/proc/" + std::to_string(child) + "/exe";
  for (int k = 0; k < 3000; ++k) {
    std::error_code error;
    if (std::filesystem::read_symlink(exe, error).filename() == "sleep") {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
#endif
  recorder.Close();
  RecordBeacon(recorder, 2, kDay1 + 1000);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  const std::filesystem::path day = folder.path() / "vornel-2026-12-12.kss";
  EXPECT_EQ(events.opened, (Opened{{day, false}, {day, false}}));
  EXPECT_EQ(ReadBack({day.string()}).size(), 2U);
}
#endif

// A power cut may cut the day file anywhere. Started again on it, the
// recorder goes on so that every frame written whole reads back with its
// time, a torn one is no record, and the new frame follows them.
TEST(DayFileRecorder, AFileCutAnywhereInItsLastTwoFramesGoesOnWithEveryWholeFrame) {
  // Stamps and beacons with bytes to escape, the last beacon's last byte
  // too, so cuts fall between an escape and its second byte.
  struct Written {
    std::int64_t stamp;
    std::uint32_t obc;
    std::uint8_t lastChannel;
  };
  const std::vector<Written> frames = {
      {kDay1 + 1000, 1, 80}, {kDay1 + 0xC0, 0xDBC0, 0xDB}, {kDay1 + 0x1DB, 3, 0xC0}};
  const TempFolder original;
  std::vector<std::size_t> frameEnds;  // the offset of each beacon's closing FEND
  std::string expectedBytes;
  {
    DayFileRecorder recorder(original.path());
    for (const Written& frame : frames) {
      const std::string beacon = '\0' + Beacon(frame.obc, frame.lastChannel);
      recorder.RecordFrame(AsBytes(beacon), frame.stamp, kDay1);
      expectedBytes += BinaryStamp(frame.stamp) + Frame(beacon.substr(1));
      frameEnds.push_back(expectedBytes.size() - 1);
    }
  }
  const std::string whole = ReadFile(original / "vornel-2026-12-12.kss");
  ASSERT_EQ(whole, expectedBytes);
  ASSERT_EQ(whole.substr(frameEnds[2] - 2, 2), "\xDB\xDC") << "the last byte is an escaped FEND";
  const std::size_t lastTwoStart =
      frameEnds[0] + 1;  // the second stamp's opening FEND: every byte from here is cut at
  const std::int64_t newStamp = kDay1 + 9000;
  for (std::size_t cut = lastTwoStart; cut <= whole.size(); ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " of " + std::to_string(whole.size()) + " bytes");
    const TempFolder folder;
    const std::filesystem::path day = folder.path() / "vornel-2026-12-12.kss";
    WriteFile(day, whole.substr(0, cut));
    {
      DayFileRecorder recorder(folder.path());
      const std::string beacon = '\0' + Beacon(4);
      recorder.RecordFrame(AsBytes(beacon), newStamp, kDay1 + 9000);
    }
    std::vector<ReadRecord> expected;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // A frame is whole once its last byte is there, its closing FEND or not.
      if (cut >= frameEnds[i]) {
        expected.push_back({frames[i].obc, frames[i].stamp});
      }
    }
    expected.push_back({4, newStamp});
    EXPECT_EQ(ReadBack({day.string()}), expected);
    // Nothing is taken from the file but half an escape at its end.
    const std::size_t kept = cut - (whole[cut - 1] == '\xDB' ? 1 : 0);
    EXPECT_EQ(ReadFile(day).substr(0, kept), whole.substr(0, kept));
  }
}

// A burst is synced once a second, not once a frame; the last frames are
// synced when their second is up, and a frame after a quiet second at once.
TEST(DayFileRecorder, FramesShareOneSyncASecond) {
  const TempFolder folder;
  std::int64_t steady = 0;
  DayFileRecorder recorder(folder.path(), nullptr, DayFileRecorder::kDefaultQueueLimit,
                           [&steady] { return steady; });
  EXPECT_EQ(recorder.MillisUntilSync(), std::nullopt);
  for (std::uint32_t i = 1; i <= 1000; ++i) {
    RecordBeacon(recorder, i, kDay1 + i);
  }
  EXPECT_EQ(recorder.Syncs(), 1U);  // the first frame's
  EXPECT_EQ(recorder.MillisUntilSync(), 1000);
  steady = 999;
  recorder.SyncIfDue();
  EXPECT_EQ(recorder.Syncs(), 1U);
  EXPECT_EQ(recorder.MillisUntilSync(), 1);
  steady = 1000;
  recorder.SyncIfDue();
  EXPECT_EQ(recorder.Syncs(), 2U);
  EXPECT_EQ(recorder.MillisUntilSync(), std::nullopt);
  steady = 5000;
  RecordBeacon(recorder, 1001, kDay1 + 5000);
  EXPECT_EQ(recorder.Syncs(), 3U);
  RecordBeacon(recorder, 1002, kDay1 + 5001);
  recorder.Close();  // the frame not yet synced is, before the file closes
  EXPECT_EQ(recorder.Syncs(), 4U);
  EXPECT_EQ(ReadBack({(folder / "vornel-2026-12-12.kss")}).size(), 1002U);
}

TEST(DayFileRecorder, FreeSpaceBelowTheMinimumIsToldOnceAndAgainWhenItIsBack) {
  const TempFolder folder;
  RecorderEvents events;
  DayFileRecorder recorder(folder.path(), &events);
  recorder.SetMinimumFreeBytes(std::numeric_limits<std::uint64_t>::max());  // more than any disk
  RecordBeacon(recorder, 1, kDay1);                                         // a new day file: checked
  RecordBeacon(recorder, 2, kDay1 + 1000);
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
  EXPECT_EQ(ReadBack({folder / DayFileName(kDay1)}).size(), 2U);
}

TEST(DayFileRecorder, AppendsToTheDayFileAndNeverTruncatesIt) {
  const TempFolder folder;
  const std::filesystem::path day = folder.path() / "vornel-2026-12-12.kss";
  const std::string earlier = BinaryStamp(kDay1 + 1) + Frame(Beacon(7));
  WriteFile(day, earlier);
  {
    DayFileRecorder recorder(folder.path());
    RecordBeacon(recorder, 8, kDay1 + 2);
    // Written as it comes, before the recorder closes.
    EXPECT_EQ(ReadFile(day), earlier + BinaryStamp(kDay1 + 2) + Frame(Beacon(8)));
    EXPECT_EQ(recorder.CurrentPath(), day);
  }
  DayFileRecorder again(folder.path());
  RecordBeacon(again, 9, kDay1 + 3);
  const std::string written = ReadFile(day);
  EXPECT_EQ(written.substr(0, earlier.size()), earlier);
  EXPECT_EQ(testing::KissTestDecoder(written).RecordCount(), 3);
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
    RecordBeacon(first, 10 + i, kDay1 + i);
    RecordBeacon(second, 20 + i, kDay1 + i);
    RecordBeacon(third, 30 + i, kDay1 + i);
  }
  EXPECT_EQ(firstEvents.opened, (Opened{{folder.path() / "vornel-2026-12-12.kss", false}}));
  EXPECT_EQ(secondEvents.opened, (Opened{{folder.path() / "vornel-2026-12-12_2.kss", true}}));
  EXPECT_EQ(thirdEvents.opened, (Opened{{folder.path() / "vornel-2026-12-12_3.kss", true}}));
  EXPECT_EQ(ReadBack({folder / "vornel-2026-12-12_2.kss"}).size(), 3U);
  // Once the first lets go, a new recorder takes the plain name again.
  first.Close();
  RecorderEvents fourthEvents;
  DayFileRecorder fourth(folder.path(), &fourthEvents);
  RecordBeacon(fourth, 40, kDay1 + 9);
  EXPECT_EQ(fourthEvents.opened, (Opened{{folder.path() / "vornel-2026-12-12.kss", false}}));
  EXPECT_EQ(ReadBack({folder / "vornel-2026-12-12.kss"}).size(), 4U);
  // The second, closed and opened again, keeps its own file for the day.
  second.Close();
  RecordBeacon(second, 23, kDay1 + 10);
  EXPECT_EQ(secondEvents.opened.back(), std::make_pair(folder.path() / "vornel-2026-12-12_2.kss", true));
}

// Frames wait while the folder cannot be written (a file stands where it
// should be: root cannot write there either); beyond the queue, and at the
// end of the recording, they are lost, counted and told.
TEST(DayFileRecorder, AnUnwritableFolderIsReportedAndTheQueueWrittenOldestFirstLater) {
  const TempFolder parent;
  const std::filesystem::path folder = parent.path() / "recordings";
  WriteFile(folder, "a file where the folder should be");
  RecorderEvents events;
  DayFileRecorder recorder(folder, &events, 3);
  for (std::uint32_t i = 1; i <= 5; ++i) {
    RecordBeacon(recorder, i, kDay1 + i);
  }
  ASSERT_EQ(events.failures.size(), 1U) << "the same failure is told once";
  EXPECT_EQ(events.failures[0].kind, RecordingError::Kind::CreateFolder);
  EXPECT_EQ(events.failures[0].path, folder);
  EXPECT_NE(events.failures[0].errorNumber, 0);
  const std::string text = RecordingErrorText(events.failures[0]);
  EXPECT_NE(text.find(folder.string()), std::string::npos) << text;
  EXPECT_EQ(recorder.WaitingFrames(), 3U);
  EXPECT_EQ(recorder.LostFrames(), 2U);
  using Lost = std::vector<std::pair<RecordingError::Kind, std::uint64_t>>;
  EXPECT_EQ(events.lost, (Lost{{RecordingError::Kind::CreateFolder, 1}})) << "the first loss is told";
  ASSERT_TRUE(recorder.LossReason().has_value());
  EXPECT_EQ(recorder.LossReason()->path, folder);
  EXPECT_FALSE(recorder.Retry());

  std::filesystem::remove(folder);
  std::filesystem::create_directory(folder);
  EXPECT_TRUE(recorder.Retry());
  EXPECT_EQ(events.resumed, 1);
  RecordBeacon(recorder, 6, kDay1 + 6);
  const std::vector<ReadRecord> records = ReadBack({folder / "vornel-2026-12-12.kss"});
  EXPECT_EQ(records,
            (std::vector<ReadRecord>{{1, kDay1 + 1}, {2, kDay1 + 2}, {3, kDay1 + 3}, {6, kDay1 + 6}}));
  EXPECT_FALSE(recorder.LastError().has_value());
  EXPECT_EQ(recorder.LostFrames(), 2U);

  // Frames still waiting when the recording ends are lost too.
  const std::filesystem::path blocked = parent.path() / "blocked";
  WriteFile(blocked, "");
  RecorderEvents blockedEvents;
  DayFileRecorder stopped(blocked / "recordings", &blockedEvents);
  for (std::uint32_t i = 1; i <= 4; ++i) {
    RecordBeacon(stopped, i, kDay1 + i);
  }
  EXPECT_EQ(stopped.WaitingFrames(), 4U);
  stopped.Finish();
  EXPECT_EQ(stopped.WaitingFrames(), 0U);
  EXPECT_EQ(stopped.LostFrames(), 4U);
  EXPECT_EQ(blockedEvents.lost, (Lost{{RecordingError::Kind::CreateFolder, 4}}));
  EXPECT_EQ(RecordingErrorPlace(*stopped.LossReason()),
            (blocked / "recordings").string() + ": Not a directory");
}

TEST(DayFileRecorder, TheRecordedLogReopensToTheRecordsAndTimesShownLive) {
  const TempFolder folder;
  testing::BeaconList live;
  DayFileRecorder recorder(folder.path());
  std::int64_t now = kDay1;
  KissLinkSession session(&live, &recorder, {}, [&now] { return now += 1000; });
  const std::string foreign("\x82\xa0\xa4\xa6\x40\x40\x60\x03\xf0hello", 13);
  const std::string stream = Frame(Beacon(1)) + Frame(foreign) + BinaryStamp(kDay1 + 123'456) +
                             Frame(Beacon(2)) + Frame(Beacon(3)) + Frame(Beacon(4), 0x01) +
                             BinaryStamp(kDay1 + 200'000) + Frame(std::string("\xC0\xDB", 2) + Beacon(5));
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
  EXPECT_EQ(live.ReceptionMillis(2), kDay1 + 123'456);
  // The foreign frame and the escaped frame are in the log too, with their times.
  const std::vector<testing::TimedFrame> frames = testing::TimedFrames(ReadFile(recorder.CurrentPath()));
  ASSERT_EQ(frames.size(), 5U);
  EXPECT_EQ(frames[1].bytes, '\0' + foreign);
  EXPECT_EQ(frames[4].bytes, std::string("\0\xC0\xDB", 3) + Beacon(5));
  EXPECT_EQ(frames[4].millis, kDay1 + 200'000);
}

}  // namespace
}  // namespace vornel
