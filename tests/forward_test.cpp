// The forward room without a network: the station's settings, the form of
// a frame, the back-off and the queue on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "forward/queue/forward_backoff.hpp"
#include "forward/queue/forward_queue.hpp"
#include "forward/queue/sids_form.hpp"
#include "forward/queue/upload_ledger.hpp"
#include "kiss/kiss_decoder.hpp"
#include "kiss/kiss_framing.hpp"
#include "test_support.hpp"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace vornel {
namespace {

using testing::TempFolder;

// Each case copies the good texts and changes one or two fields, so any rejection can only come
// from those fields. A case with no field must parse to a station and carry no error. The accepted
// edges sit beside values just past them: "-90" and "+180" pass, while "90.01" and "-180.5" fail.
TEST(StationSettings, EachSettingIsCheckedWithItsReason) {
  using Field = StationSettingError::Field;
  using Reason = StationSettingError::Reason;
  // The reason defaults to Invalid, so only the cases with an empty field spell out Missing.
  struct Case {
    StationSettingTexts texts;
    std::optional<Field> field;  // none: accepted
    Reason reason = Reason::Invalid;
  };
  // The baseline every case starts from; it must itself parse, as the first case checks.
  const StationSettingTexts good{"99999", "OK1ABC-7", "50.0755", "-11.58"};
  // The generic lambda takes the field set by reference, and only the returned copy is changed, so
  // `good` stays the same for every later case.
  const auto with = [&good](auto change) {
    StationSettingTexts texts = good;
    change(texts);
    return texts;
  };
  // The rejected callsigns cover too short ("OK", 2 characters), too long ("OK1ABC-1234", 11
  // against the limit of 10) and characters outside letters, digits, '-' and '/' ('&', '=',
  // blank). The rejected numbers cover a decimal comma, "nan" and a hemisphere letter.
  const std::vector<Case> cases = {
      {good, std::nullopt},
      {with([](auto& t) { t.callsign = "OK/1A-B"; }), std::nullopt},
      {with([](auto& t) {
         t.latitude = "-90";
         t.longitude = "+180";
       }),
       std::nullopt},
      {with([](auto& t) { t.noradId.clear(); }), Field::NoradId, Reason::Missing},
      {with([](auto& t) { t.noradId = "0"; }), Field::NoradId},
      {with([](auto& t) { t.noradId = "12a"; }), Field::NoradId},
      {with([](auto& t) { t.noradId = "-5"; }), Field::NoradId},
      {with([](auto& t) { t.callsign.clear(); }), Field::Callsign, Reason::Missing},
      {with([](auto& t) { t.callsign = "OK"; }), Field::Callsign},
      {with([](auto& t) { t.callsign = "OK1ABC-1234"; }), Field::Callsign},
      {with([](auto& t) { t.callsign = "OK1&x=1"; }), Field::Callsign},
      {with([](auto& t) { t.callsign = "OK1 ABC"; }), Field::Callsign},
      {with([](auto& t) { t.latitude.clear(); }), Field::Latitude, Reason::Missing},
      {with([](auto& t) { t.latitude = "90.01"; }), Field::Latitude},
      {with([](auto& t) { t.latitude = "50,07"; }), Field::Latitude},
      {with([](auto& t) { t.latitude = "nan"; }), Field::Latitude},
      {with([](auto& t) { t.longitude = "-180.5"; }), Field::Longitude},
      {with([](auto& t) { t.longitude = "11.58W"; }), Field::Longitude},
  };
  // SCOPED_TRACE prints all four texts, so a failure names its case.
  for (const Case& c : cases) {
    const StationParse parsed = ParseStationSettings(c.texts);
    SCOPED_TRACE(c.texts.noradId + " " + c.texts.callsign + " " + c.texts.latitude + " " + c.texts.longitude);
    // ASSERT, not EXPECT: when no station comes back, the lines below dereference `error`, and
    // stopping here keeps a wrong outcome from reaching them.
    ASSERT_EQ(parsed.station.has_value(), !c.field.has_value());
    if (c.field) {
      EXPECT_EQ(parsed.error->field, *c.field);
      EXPECT_EQ(parsed.error->reason, c.reason);
    }
  }
  // These two calls pin the exact wording a user sees, for one Invalid reason and one Missing
  // reason.
  EXPECT_EQ(StationSettingErrorText(*ParseStationSettings(with([](auto& t) { t.callsign = "OK"; })).error),
            "the callsign \"OK\" is not 3 to 10 letters, digits, '-' or '/'");
  EXPECT_EQ(StationSettingErrorText(*ParseStationSettings(with([](auto& t) { t.noradId.clear(); })).error),
            "the NORAD ID is missing");
}

// The whole vector is compared, so the names, the values and the order of the eight fields all
// count. The six bytes become twelve upper-case hex digits, a negative longitude loses its sign
// and gains 'W', and the last argument becomes the version.
TEST(SidsForm, FieldsOfOneFrame) {
  const SidsStation station{99999, "OK1ABC", 50.0755, -11.58};
  const std::vector<std::uint8_t> frame = {0x86, 0xa2, 0x40, 0xc0, 0xdb, 0x0f};
  const std::int64_t millis = 1797105600558;  // 2026-12-12 20:00:00.558 UTC
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"noradID", "99999"},      {"source", "OK1ABC"},   {"timestamp", "2026-12-12T20:00:00.558Z"},
      {"frame", "86A240C0DB0F"}, {"locator", "longLat"}, {"longitude", "11.58W"},
      {"latitude", "50.0755N"},  {"version", "0.1"},
  };
  EXPECT_EQ(SidsFormFields(station, frame, millis, "0.1"), expected);
}

// Milliseconds are padded to three digits, so 5 gives ".005". Degrees are rounded to four decimals
// and printed without trailing zeros: 48.123456 gives "48.1235" and -33.5 gives "33.5S". The sign
// picks the letter, and 0 takes the first one.
TEST(SidsForm, TimesAndDegrees) {
  const std::vector<std::pair<std::int64_t, std::string>> times = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1797105600005, "2026-12-12T20:00:00.005Z"},
      {1797105600999, "2026-12-12T20:00:00.999Z"},
  };
  for (const auto& [millis, text] : times) {
    EXPECT_EQ(IsoUtcMillis(millis), text);
  }
  EXPECT_EQ(FormatDegrees(0.0, 'E', 'W'), "0E");
  EXPECT_EQ(FormatDegrees(-180.0, 'E', 'W'), "180W");
  EXPECT_EQ(FormatDegrees(48.123456, 'N', 'S'), "48.1235N");
  EXPECT_EQ(FormatDegrees(-33.5, 'N', 'S'), "33.5S");
}

// The one back-off with the forwarder's caps; the server's Retry-After, read
// beside the forwarder, is tested with it (tests/live/sids_test.cpp).
TEST(ForwardBackoff, DoublesToFiveMinutesAndTakesALongerServerWait) {
  // The waits start at 1000 ms and double: the ninth is 1000·2^8 = 256000. The next would be
  // 512000, so the cap of 300000 holds from the tenth call on.
  Backoff backoff = ForwardBackoff();
  std::vector<std::int64_t> waits;
  for (int i = 0; i < 11; ++i) {
    waits.push_back(backoff.NextWaitMillis());
  }
  EXPECT_EQ(waits, (std::vector<std::int64_t>{1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000,
                                              300000, 300000}));
  // After Succeeded the doubling starts again at 1000. The first own wait (1000) is below the
  // server's 30000, so the server's wait is returned. The second own wait (2000) is above the
  // server's 1000, so the back-off's own wait wins.
  backoff.Succeeded();
  EXPECT_EQ(backoff.NextWaitMillis(30000), 30000);  // the server's wait is longer
  EXPECT_EQ(backoff.NextWaitMillis(1000), 2000);    // the back-off's is: the doubling went on
}

// The number n is kept little-endian in the last two bytes, so numbers up to 65535 come back
// whole. For example, 600 becomes 0x58, 0x02.
std::vector<std::uint8_t> FrameBytes(int n) {
  // 0xC0 and 0xDB inside: the queue file escapes them.
  return {0xC0, 0xDB, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8U)};
}

// Settles `count` frames as sent and returns their numbers.
std::vector<int> Drain(ForwardQueue& queue, int count) {
  // It stops early when the queue has nothing at its front, so `count` is only an upper bound on
  // the frames returned.
  std::vector<int> numbers;
  for (int i = 0; i < count; ++i) {
    const QueuedFrame* front = queue.Front();
    if (front == nullptr) {
      break;
    }
    // -1: not a frame of FrameBytes (torn).
    numbers.push_back(front->frame.size() == 4 ? front->frame[2] | (front->frame[3] << 8U) : -1);
    // Every test appends frame n with the time base plus n, so the stamp must match the decoded
    // number.
    EXPECT_EQ(front->unixMillis, 1797105600000 + numbers.back());
    // Settle must succeed each time; a false result would mean the fate was not recorded.
    EXPECT_TRUE(queue.Settle(FrameFate::Sent));
  }
  return numbers;
}

// The range is half open: Range(0, 300) holds 0 to 299.
std::vector<int> Range(int first, int end) {
  std::vector<int> numbers;
  for (int n = first; n < end; ++n) {
    numbers.push_back(n);
  }
  return numbers;
}

// Each block destroys its queue, so the next Open has only what is on disk to go by. Open returns
// an optional error, and an empty one means success.
TEST(ForwardQueue, KeepsOrderAcrossRestartsAndSendsNoFrameTwice) {
  const TempFolder folder;
  const std::filesystem::path queueFolder = folder.path() / "forward-queue";
  {
    ForwardQueue queue(queueFolder);
    ASSERT_FALSE(queue.Open());
    // More than the window held in memory.
    for (int n = 0; n < 600; ++n) {
      ASSERT_TRUE(queue.Append(FrameBytes(n), 1797105600000 + n));
    }
    // Settling 300 of the 600 frames leaves half of them waiting, part of them beyond the window
    // held in memory.
    EXPECT_EQ(Drain(queue, 300), Range(0, 300));
    EXPECT_EQ(queue.Waiting(), 300U);
  }
  {
    ForwardQueue queue(queueFolder);
    ASSERT_FALSE(queue.Open());
    // The waiting count is rebuilt from the files alone.
    EXPECT_EQ(queue.Waiting(), 300U);
    EXPECT_EQ(Drain(queue, 100), Range(300, 400));
    ASSERT_TRUE(queue.Append(FrameBytes(600), 1797105600600));
    // Asking for 1000 frames yields 201: numbers 400 to 599, then 600, which was appended after
    // the restart.
    EXPECT_EQ(Drain(queue, 1000), Range(400, 601));
    EXPECT_EQ(queue.Waiting(), 0U);
    // Once every frame is settled, the frames and fates files are removed, and only the lock
    // stays.
    EXPECT_EQ(testing::FilesIn(queueFolder), std::vector<std::string>{"lock"});
    // After the queue emptied, frames go to a new file.
    ASSERT_TRUE(queue.Append(FrameBytes(7), 1797105600007));
  }
  ForwardQueue queue(queueFolder);
  ASSERT_FALSE(queue.Open());
  // The third opening sees just frame 7, so no frame from before the emptying comes back.
  EXPECT_EQ(Drain(queue, 10), std::vector<int>{7});
}

// A power cut may leave the queue's files cut anywhere: here at every byte
// of the last two frames, the fates file at its last two marks (so also
// longer than the frames left), alone and in pairs. Every whole frame not
// settled is sent, in order, none torn, and a frame queued after the
// restart arrives whole.
TEST(ForwardQueue, FilesCutAnywhereLoseNoWholeFrameAndSendNoTornOne) {
  // Five frames with four settled leave one waiting, so both files have something to lose when
  // cut.
  const TempFolder folder;
  const std::filesystem::path pristine = folder.path() / "pristine";
  constexpr int kFrames = 5;
  constexpr std::uint64_t kSettled = 4;
  {
    ForwardQueue queue(pristine);
    ASSERT_FALSE(queue.Open());
    for (int n = 1; n <= kFrames; ++n) {
      ASSERT_TRUE(queue.Append(FrameBytes(n), 1797105600000 + n));
    }
    ASSERT_EQ(Drain(queue, kSettled), Range(1, 1 + kSettled));
  }
  // Where each frame ends in the frames file, as the queue writes it.
  std::vector<std::uint64_t> ends;
  std::string written;
  for (int n = 1; n <= kFrames; ++n) {
    const std::vector<std::uint8_t> frame = FrameBytes(n);
    AppendBinaryStampFrame(written, 1797105600000 + n);
    AppendKissFrame(written, 0x00, {reinterpret_cast<const char*>(frame.data()), frame.size()});
    ends.push_back(written.size());
  }
  const std::string frames = testing::ReadFile(pristine / "queue-1.kss");
  const std::string fates = testing::ReadFile(pristine / "queue-1.done");
  // The fates file holds one 'S' for each frame settled as sent, in order.
  ASSERT_EQ(frames, written);
  ASSERT_EQ(fates, std::string(kSettled, 'S'));

  // Starting at ends[2], the end of frame 3, covers every cut inside frames 4 and 5 and also the
  // uncut file. The fates file is cut to 2, 3 or 4 marks.
  for (std::uint64_t framesCut = ends[kFrames - 3]; framesCut <= frames.size(); ++framesCut) {
    for (std::uint64_t fatesCut = kSettled - 2; fatesCut <= kSettled; ++fatesCut) {
      SCOPED_TRACE("frames file cut at " + std::to_string(framesCut) + " of " +
                   std::to_string(frames.size()) + ", fates at " + std::to_string(fatesCut));
      const std::filesystem::path queueFolder = folder.path() / "cut";
      std::filesystem::remove_all(queueFolder);
      std::filesystem::create_directories(queueFolder);
      testing::WriteFile(queueFolder / "queue-1.kss", std::string_view(frames).substr(0, framesCut));
      testing::WriteFile(queueFolder / "queue-1.done", std::string_view(fates).substr(0, fatesCut));
      // upper_bound counts the ends at or before the cut. A cut at ends[3] gives 4 whole frames,
      // and one byte less gives 3.
      const auto whole =
          static_cast<int>(std::upper_bound(ends.begin(), ends.end(), framesCut) - ends.begin());
      // Marks beyond the whole frames settle nothing: with 4 marks and 3 whole frames, 3 are
      // settled and none wait.
      const int settled = std::min(static_cast<int>(fatesCut), whole);
      {
        ForwardQueue queue(queueFolder);
        ASSERT_FALSE(queue.Open());
        EXPECT_EQ(queue.Waiting(), static_cast<std::uint64_t>(whole - settled));
        // This append must start after the last whole frame, not after the torn bytes, or frame 9
        // would be read as part of them.
        ASSERT_TRUE(queue.Append(FrameBytes(9), 1797105600009));
      }
      ForwardQueue queue(queueFolder);
      ASSERT_FALSE(queue.Open());
      std::vector<int> expected = Range(settled + 1, whole + 1);
      expected.push_back(9);
      std::vector<int> sent;
      // Comparing every byte with FrameBytes catches a torn frame even when it happens to be four
      // bytes long.
      while (const QueuedFrame* front = queue.Front()) {
        sent.push_back(front->frame.size() == 4 ? front->frame[2] | (front->frame[3] << 8U) : -1);
        ASSERT_EQ(front->frame, FrameBytes(sent.back()));
        EXPECT_EQ(front->unixMillis, 1797105600000 + sent.back());
        ASSERT_TRUE(queue.Settle(FrameFate::Sent));
      }
      EXPECT_EQ(sent, expected);
    }
  }
}

#ifndef _WIN32
// A write that stops halfway (here at the file size limit, as on a full
// disk) leaves no torn frame for the next one to be glued to.
TEST(ForwardQueue, AFrameWrittenHalfwayIsCutBackBeforeTheNext) {
  const TempFolder folder;
  const std::filesystem::path queueFolder = folder.path() / "forward-queue";
  ForwardQueue queue(queueFolder);
  ASSERT_FALSE(queue.Open());
  ASSERT_TRUE(queue.Append(FrameBytes(1), 1797105600001));
  const auto whole = std::filesystem::file_size(queueFolder / "queue-1.kss");
  // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending the
  // process.
  const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit before = limit;
  limit.rlim_cur = whole + 14;  // inside the frame, after its time stamp
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool appended = queue.Append(FrameBytes(2), 1797105600002);
  // The limit and the signal are restored before any ASSERT can return early and leave the process
  // limited.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  std::signal(SIGXFSZ, ignored);
  ASSERT_FALSE(appended);
  ASSERT_TRUE(queue.LastError());
  EXPECT_EQ(queue.LastError()->kind, ForwardQueueError::Kind::Write);
  // The file is back at its size before the failed append, so the partial bytes were cut off.
  EXPECT_EQ(std::filesystem::file_size(queueFolder / "queue-1.kss"), whole);
  ASSERT_TRUE(queue.Append(FrameBytes(3), 1797105600003));
  // Frame 2 is gone, and frame 3 reads whole straight after frame 1.
  EXPECT_EQ(Drain(queue, 10), (std::vector<int>{1, 3}));
}
#endif

// The first Open holds the folder's lock, so a second queue on the same folder fails with Locked,
// stays closed and refuses appends. After Close releases the lock, the second queue opens.
TEST(ForwardQueue, ASecondProgramIsKeptOut) {
  const TempFolder folder;
  const std::filesystem::path queueFolder = folder.path() / "forward-queue";
  ForwardQueue first(queueFolder);
  ASSERT_FALSE(first.Open());
  ForwardQueue second(queueFolder);
  const std::optional<ForwardQueueError> error = second.Open();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, ForwardQueueError::Kind::Locked);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_FALSE(second.Append(FrameBytes(1), 1797105600001));
  EXPECT_NE(ForwardQueueErrorText(*error).find("in use by another program"), std::string::npos);
  first.Close();
  EXPECT_FALSE(second.Open());
}

// A regular file in the middle of the path makes creating the folder fail, and the error text
// names the folder it could not make.
TEST(BadInput, ForwardQueueInAFolderThatCannotBeMade) {
  const TempFolder folder;
  testing::WriteFile(folder / "file", "x");
  ForwardQueue queue(folder.path() / "file" / "forward-queue");
  const std::optional<ForwardQueueError> error = queue.Open();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, ForwardQueueError::Kind::CreateFolder);
  EXPECT_NE(ForwardQueueErrorText(*error).find("forward-queue"), std::string::npos);
}

// Frames waiting in the queue count apart from those the server took or
// refused; as the queue sends in order, what it still holds is the newest.
TEST(UploadLedger, RemembersEachLogAndWhatStillWaitsAcrossRuns) {
  // The ledger keeps counts per log path, in the order they were added. Reconcile gets the number
  // still waiting in the queue; because the queue sends oldest first, the settled frames are taken
  // from the oldest entries.
  const TempFolder folder;
  const std::filesystem::path path = folder.path() / "data" / "uploaded-logs.txt";
  const std::string day = "/srv/vornel/vornel-2026-12-12.kss";
  const std::string odd = "/srv/a b\tc.kss";
  {
    UploadLedger ledger(path);
    // A ledger file that does not exist yet loads with no error.
    ASSERT_FALSE(ledger.Load());  // none yet
    ledger.AddWaiting(day, 3);
    ledger.AddWaiting(odd, 7);
    ledger.AddWaiting(day, 2);
    // The three AddWaiting calls total 3 + 7 + 2 = 12 frames, and 10 still wait. The 2 that went
    // are the oldest, from day's first batch of 3.
    ledger.Reconcile(10);  // the first 2 of day's went
    ASSERT_FALSE(ledger.Save());
  }
  UploadLedger again(path);
  ASSERT_FALSE(again.Load());
  EXPECT_EQ(again.Settled(day), 2U);
  EXPECT_EQ(again.Waiting(day), 3U);
  EXPECT_EQ(again.Settled(odd), 0U);
  EXPECT_EQ(again.Waiting(odd), 7U);
  EXPECT_EQ(again.Settled("/srv/other.kss") + again.Waiting("/srv/other.kss"), 0U);
  // Only 1 of the 10 frames still waits. Day's last batch was added last, so 1 of its 2 stays and
  // 9 settle: 1 more from the first batch, 7 from odd and 1 from the last batch. Day ends with 2 +
  // 2 = 4 settled.
  again.Reconcile(1);
  EXPECT_EQ(again.Settled(day), 4U);
  EXPECT_EQ(again.Waiting(day), 1U);
  EXPECT_EQ(again.Settled(odd), 7U);
  EXPECT_EQ(again.Waiting(odd), 0U);
  // A ledger of the version before: every count was as good as settled.
  testing::WriteFile(folder / "old.txt", "5\t/srv/old.kss\n");
  UploadLedger old(folder.path() / "old.txt");
  ASSERT_FALSE(old.Load());
  EXPECT_EQ(old.Settled("/srv/old.kss"), 5U);
}

TEST(BadInput, UploadLedgerWithABrokenLine) {
  const TempFolder folder;
  // Lines are numbered from 1. Each case names the form it broke: a count that is not a number, a
  // blank where a tab belongs, an empty path, or a waiting line whose count is not a number.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"3\t/a.kss\nx\t/b.kss\n", "line 2 is not COUNT<TAB>PATH"},
      {"3 /a.kss\n", "line 1 is not COUNT<TAB>PATH"},
      {"3\t\n", "line 1 is not COUNT<TAB>PATH"},
      {"3\t/a.kss\nwaiting\tx\t/b.kss\n", "line 2 is not waiting<TAB>COUNT<TAB>PATH"},
  };
  for (const auto& [text, reason] : cases) {
    testing::WriteFile(folder / "ledger.txt", text);
    UploadLedger ledger(folder.path() / "ledger.txt");
    const std::optional<LedgerError> error = ledger.Load();
    ASSERT_TRUE(error) << text;
    // The whole message is compared, including the ledger's path, not only the reason.
    EXPECT_EQ(LedgerErrorText(*error), "Upload ledger " + (folder / "ledger.txt") + ": " + reason);
  }
}

}  // namespace
}  // namespace vornel
