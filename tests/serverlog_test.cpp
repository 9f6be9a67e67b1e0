// Server logs: the kind of a log by its first bytes, the frame CSV and the
// telemetry JSON read into records in time order, bad lines named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/hex.hpp"
#include "serverlog/log_kind.hpp"
#include "serverlog/server_log.hpp"
#include "serverlog/server_log_file.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::BeaconData28;
using testing::Frame;

// Turns raw bytes into the hex text the CSV and JSON logs carry a frame as, through AppendHex; the
// cast is needed because a string_view holds char, not uint8_t.
std::string Hex(std::string_view bytes) {
  std::string hex;
  AppendHex(hex, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return hex;
}

// A beacon told apart by its first channel byte.
std::string BeaconHex(std::uint8_t mark) { return Hex(BeaconData28({mark, 100, 127, 8, 4, 100, 0, 80})); }

// A record as the tests compare it: its time as shown, its observer, its mark.
struct Heard {
  std::string rxTime;
  std::string observer;
  int mark;
  friend bool operator==(const Heard&, const Heard&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Heard& heard) {
    return out << heard.rxTime << " " << heard.observer << " #" << heard.mark;
  }
};

class HeardList final : public RecordSink {
 public:
  // Each beacon becomes one Heard: the decoder's stamp as shown, the observer the feed last set,
  // and the first channel byte, which BeaconHex fills with its mark.
  void AppendBeacon(const std::uint8_t* data, const StampInForce& stamp) override {
    heard.push_back({std::string(stamp.ShownText()), observer, data[ChannelOffset(0)]});
  }
  std::string observer;
  std::vector<Heard> heard;
};

// FeedServerLog passes each record's observer to the lambda, which stores it in the list so the
// beacon decoded next carries it; the record number is not used here.
std::vector<Heard> Feed(const ServerLog& log) {
  HeardList list;
  KissDecoder decoder(&list);
  FeedServerLog(log, decoder,
                [&list](std::uint32_t /*number*/, const std::string& observer) { list.observer = observer; });
  return list.heard;
}

// The CSV in pieces of a few bytes, so lines cross the pieces.
ServerLog ReadCsv(std::string_view text) {
  ServerLog log("f.csv");
  ServerCsvReader reader(log);
  // Seven-byte pieces make most lines, and the BOM and CR LF pairs, end in a later Push than the
  // one they start in; substr shortens the last piece when fewer than seven bytes remain.
  for (std::size_t at = 0; at < text.size(); at += 7) {
    reader.Push(text.substr(at, 7));
  }
  // Finish is what turns a last line without a line end into a record, which one case of the next
  // test relies on; Sort then orders the records by time, since the reader keeps the file's order.
  reader.Finish();
  log.Sort();
  return log;
}

// Only the head of the bytes decides: after a BOM or whitespace, a JSON array or object means
// ServerJson, and a real date and time with a space, a bar, hex digits and a second bar means
// ServerCsv even when the line ends there; everything else, the empty text too, falls back to
// Kiss.
TEST(LogKind, ToldByTheFirstBytesNotTheName) {
  const std::string csvLine = "2026-12-12 20:00:05|" + BeaconHex(1) + "|OK1ABC-JO70fd\n";
  const struct {
    std::string head;
    LogKind kind;
  } cases[] = {
      {"[{\"frame\":\"00\"}]", LogKind::ServerJson},
      {"\xEF\xBB\xBF \r\n\t{\"results\":[]}", LogKind::ServerJson},
      {csvLine, LogKind::ServerCsv},
      {"\xEF\xBB\xBF\r\n" + csvLine, LogKind::ServerCsv},
      {"2026-12-12 20:00:05|ab|", LogKind::ServerCsv},
      {Frame(BeaconData28()), LogKind::Kiss},
      {"2026-12-12 20:00:05||OK1ABC\n", LogKind::Kiss},  // no hex
      {"2026-12-12 20:00:05|A0B1\n", LogKind::Kiss},     // no second bar
      {"2026-13-12 20:00:05|A0B1|x\n", LogKind::Kiss},   // no such month
      {"2026-12-12T20:00:05|A0B1|x\n", LogKind::Kiss},   // not the CSV's time
      {"2026-12-12 20:00:05|A0xB1|x\n", LogKind::Kiss},  // not hex up to the bar
      {"", LogKind::Kiss},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(LogKindOf(test.head), test.kind) << test.head;
  }
}

// The observer is the last bar-separated field, so "|x|Station_22: KO04hr" gives "Station_22:
// KO04hr"; a frame that is not a beacon, a blank line or a spaces-only line gives no record and is
// not counted as skipped.
TEST(ServerCsv, LinesBecomeRecordsOldestFirstEachObserverAStation) {
  const struct {
    const char* what;
    std::string text;
    std::vector<Heard> heard;
  } cases[] = {
      {"newest first becomes oldest first; equal times keep the file's order",
       "2026-12-12 20:00:09|" + BeaconHex(3) + "|A\n" + "2026-12-12 20:00:05|" + BeaconHex(1) + "|A\n" +
           "2026-12-12 20:00:05|" + BeaconHex(2) + "|A\n" + "2026-12-12 20:00:01|" + BeaconHex(0) + "|A\n",
       {{"2026-12-12 20:00:01", "A", 0},
        {"2026-12-12 20:00:05", "A", 1},
        {"2026-12-12 20:00:05", "A", 2},
        {"2026-12-12 20:00:09", "A", 3}}},
      {"out of order: a stable sort by time",
       "2026-12-12 20:00:05|" + BeaconHex(1) + "|A\n" + "2026-12-12 20:00:09|" + BeaconHex(3) + "|A\n" +
           "2026-12-12 20:00:01|" + BeaconHex(0) + "|A\n" + "2026-12-12 20:00:05|" + BeaconHex(2) + "|A\n",
       {{"2026-12-12 20:00:01", "A", 0},
        {"2026-12-12 20:00:05", "A", 1},
        {"2026-12-12 20:00:05", "A", 2},
        {"2026-12-12 20:00:09", "A", 3}}},
      {"three observers of one beacon: one record each",
       "2026-12-12 20:00:07|" + BeaconHex(5) + "||x|Station_22: KO04hr\n" + "2026-12-12 20:00:06|" +
           BeaconHex(5) + "|||OK1ABC-JO70fd\n" + "2026-12-12 20:00:05|" + BeaconHex(5) + "|DL1XYZ\n",
       {{"2026-12-12 20:00:05", "DL1XYZ", 5},
        {"2026-12-12 20:00:06", "OK1ABC-JO70fd", 5},
        {"2026-12-12 20:00:07", "Station_22: KO04hr", 5}}},
      {"a frame of another station is no record",
       "2026-12-12 20:00:06|" + BeaconHex(1) + "|A\n" + "2026-12-12 20:00:05|A0B1C2D3E4F5|A\n",
       {{"2026-12-12 20:00:06", "A", 1}}},
      {"lower-case hex, CR LF line ends, a BOM, blank lines, a last line without its end",
       "\xEF\xBB\xBF"
       "2026-12-12 20:00:06|" +
           [] {
             // Lower-casing the hex checks that the reader takes either case of digit.
             std::string hex = BeaconHex(0xAB);
             for (char& c : hex) {
               c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             }
             return hex;
           }() +
           "|A\r\n\r\n  \r\n" + "2026-12-12 20:00:05|" + BeaconHex(1) + "|A",
       {{"2026-12-12 20:00:05", "A", 1}, {"2026-12-12 20:00:06", "A", 0xAB}}},
      {"; and , in an observer become _",
       "2026-12-12 20:00:05|" + BeaconHex(1) + "|x;y,z\n",
       {{"2026-12-12 20:00:05", "x_y_z", 1}}},
  };
  // A count of zero shows that the BOM, blank lines and a frame of another station are passed over
  // without being taken for bad lines.
  for (const auto& test : cases) {
    const ServerLog log = ReadCsv(test.text);
    EXPECT_EQ(Feed(log), test.heard) << test.what;
    EXPECT_EQ(log.skipped().count, 0U) << test.what;
  }
}

// A bad line is named as "file:line: reason", counting lines from 1 across CR LF ends; a time must
// be a real date after 1970 with a space before the hour, the frame an even count of hex digits,
// and the observer more than spaces.
TEST(ServerCsv, EachBadLineIsSkippedAndNamedWithItsNumber) {
  const std::string good = "2026-12-12 20:00:05|" + BeaconHex(1) + "|A\r\n";
  const struct {
    std::string line;
    std::string reason;
  } cases[] = {
      {"2026-12-12 25:00:05|" + BeaconHex(1) + "|A", "bad time \"2026-12-12 25:00:05\""},
      {"2026-02-30 20:00:05|" + BeaconHex(1) + "|A", "bad time"},
      {"2026-12-12T20:00:05|" + BeaconHex(1) + "|A", "bad time"},
      {"1969-12-31 23:59:59|" + BeaconHex(1) + "|A", "bad time"},
      {"2026-12-12 20:00:05|" + BeaconHex(1).substr(1) + "|A", "odd number of hex digits"},
      {"2026-12-12 20:00:05|" + BeaconHex(1).substr(2) + "G0|A", "no hex digit"},
      {"2026-12-12 20:00:05|" + BeaconHex(1), "missing field"},
      {"2026-12-12 20:00:05", "missing field"},
      {"2026-12-12 20:00:05||A", "no frame"},
      {"2026-12-12 20:00:05|" + BeaconHex(1) + "| ", "no observer"},
  };
  for (const auto& test : cases) {
    // The bad line is the third; the good ones around it are read.
    const ServerLog log = ReadCsv(good + good + test.line + "\r\n" + good);
    EXPECT_EQ(Feed(log).size(), 3U) << test.line;
    ASSERT_EQ(log.skipped().count, 1U) << test.line;
    EXPECT_TRUE(log.skipped().named[0].starts_with("f.csv:3: ")) << log.skipped().named[0];
    EXPECT_NE(log.skipped().named[0].find(test.reason), std::string::npos) << log.skipped().named[0];
  }
}

TEST(ServerCsv, ASummaryCountsEverySkipAndNamesTheFirstFew) {
  std::string text;
  for (int line = 0; line < 8; ++line) {
    text += "bad\n";
  }
  const ServerLog log = ReadCsv(text);
  EXPECT_EQ(log.skipped().count, 8U);
  EXPECT_EQ(log.skipped().named.size(), SkippedEntries::kNamed);
  const std::string summary = log.skipped().Summary();
  EXPECT_TRUE(summary.starts_with("8 bad lines skipped: f.csv:1: missing field")) << summary;
  EXPECT_NE(summary.find("f.csv:5: "), std::string::npos);
  EXPECT_EQ(summary.find("f.csv:6: "), std::string::npos);
}

// The entry's values are spliced in without JSON escaping, so the tests pass only texts with no
// quote or backslash; sat_id and app_source are extra fields the reader must tolerate.
std::string JsonEntry(std::string_view frame, std::string_view time, std::string_view observer) {
  return R"({"sat_id":"X","frame":")" + std::string(frame) + R"(","timestamp":")" + std::string(time) +
         R"(","observer":")" + std::string(observer) + R"(","app_source":"network"})";
}

// The same entries, newest first, as a bare array and as a page object with a BOM; the fraction of
// "20:00:06.750Z" is not in the shown time, and the entry with frame A0B1 gives no record.
TEST(ServerJson, AnArrayOrAPageOfEntriesOldestFirst) {
  const std::string entries = JsonEntry(BeaconHex(2), "2026-12-12T20:00:06.750Z", "B") + "," +
                              JsonEntry(BeaconHex(1), "2026-12-12T20:00:05Z", "A") + "," +
                              JsonEntry("A0B1", "2026-12-12T20:00:04Z", "A");
  const std::vector<Heard> heard{{"2026-12-12 20:00:05", "A", 1}, {"2026-12-12 20:00:06", "B", 2}};
  for (const std::string& text :
       {"[" + entries + "]", "\xEF\xBB\xBF {\"count\": 3, \"next\": null, \"results\": [" + entries + "]}"}) {
    ServerLog log("f.json");
    std::string error;
    ASSERT_TRUE(ReadServerJson(text, log, error)) << error;
    log.Sort();
    EXPECT_EQ(Feed(log), heard) << text;
    EXPECT_EQ(log.skipped().count, 0U);
  }
}

// Entries are numbered from 1, so the bad one in the middle is entry 2; a timestamp needs the T,
// digits after any point and a closing Z with no offset, and a frame that is not a string counts
// as no frame.
TEST(ServerJson, BadEntriesAreSkippedAndNamedBadJsonIsAnError) {
  const struct {
    std::string entry;
    std::string reason;
  } cases[] = {
      {"17", "not an object"},
      {R"({"timestamp":"2026-12-12T20:00:05Z","observer":"A"})", "no \"frame\""},
      {R"({"frame":12,"timestamp":"2026-12-12T20:00:05Z","observer":"A"})", "no \"frame\""},
      {R"({"frame":"A0B1","observer":"A"})", "no \"timestamp\""},
      {R"({"frame":"A0B1","timestamp":"2026-12-12T20:00:05Z"})", "no \"observer\""},
      {JsonEntry(BeaconHex(1), "2026-12-12T20:00:05", "A"), "bad timestamp"},
      {JsonEntry(BeaconHex(1), "2026-12-12 20:00:05Z", "A"), "bad timestamp"},
      {JsonEntry(BeaconHex(1), "2026-12-12T20:00:05.Z", "A"), "bad timestamp"},
      {JsonEntry(BeaconHex(1), "2026-12-12T20:00:05+01:00", "A"), "bad timestamp"},
      {JsonEntry(BeaconHex(1) + "0", "2026-12-12T20:00:05Z", "A"), "odd number of hex digits"},
  };
  const std::string good = JsonEntry(BeaconHex(1), "2026-12-12T20:00:05Z", "A");
  for (const auto& test : cases) {
    ServerLog log("f.json");
    std::string error;
    ASSERT_TRUE(ReadServerJson("[" + good + "," + test.entry + "," + good + "]", log, error)) << error;
    // frames() holds only the kept entries, here the two good ones around the bad one.
    EXPECT_EQ(log.frames().size(), 2U) << test.entry;
    ASSERT_EQ(log.skipped().count, 1U) << test.entry;
    EXPECT_TRUE(log.skipped().named[0].starts_with("f.json: entry 2: " + test.reason))
        << log.skipped().named[0];
  }

  // Truncated JSON, a "results" that is not an array, and a bare string make the whole read fail
  // with an error text rather than a skipped entry.
  for (const std::string& text : {"[" + good, std::string("{\"results\": 3}"), std::string("\"frames\"")}) {
    ServerLog log("f.json");
    std::string error;
    EXPECT_FALSE(ReadServerJson(text, log, error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

class ServerLogFiles : public ::testing::Test {
 protected:
  // The folder is named after the test and removed before it is made, so files left by an earlier
  // run cannot change the result.
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() /
        ("vornel-serverlog-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path Write(const std::string& name, std::string_view bytes) {
    testing::WriteFile(folder_ / name, bytes);
    return folder_ / name;
  }
  std::filesystem::path folder_;
};

// The date frame in the first KISS file sets a stamp the decoder keeps; the CSV log between,
// though its name ends in .kss, is told apart by content, uses its own times and leaves that
// stamp, so the second file's beacon is still shown at 10:00:00.
TEST_F(ServerLogFiles, AServerLogNeitherUsesNorChangesTheStampAKissLogCarriesOver) {
  const auto first = Write("a.kss", Frame("2026-01-01 10:00:00") + Frame(BeaconData28()));
  const auto server = Write("b.kss", "2026-12-12 20:00:05|" + BeaconHex(7) + "|A\n");
  const auto second = Write("c.kss", Frame(BeaconData28()));
  HeardList list;
  KissDecoder decoder(&list);
  const auto observer = [&list](std::uint32_t /*number*/, const std::string& name) { list.observer = name; };
  EXPECT_EQ(DecodeLogFile(first, decoder, observer).kind, LogKind::Kiss);
  EXPECT_EQ(DecodeLogFile(server, decoder, observer).kind, LogKind::ServerCsv);
  list.observer.clear();
  EXPECT_EQ(DecodeLogFile(second, decoder, observer).kind, LogKind::Kiss);
  ASSERT_EQ(list.heard.size(), 3U);
  EXPECT_EQ(list.heard[1], (Heard{"2026-12-12 20:00:05", "A", 7}));
  EXPECT_EQ(list.heard[2].rxTime, "2026-01-01 10:00:00");
}

// A log that yields no record is reported as not opened, with the path first: the CSV case has an
// empty observer and non-hex digits and carries the skip summary; "[]" parses but has no entry; a
// cut-off object is not JSON.
TEST_F(ServerLogFiles, ALogWithoutAUsableLineOrUnparsableJsonIsAnError) {
  const struct {
    std::string bytes;
    LogKind kind;
    std::string message;
  } cases[] = {
      {"2026-12-12 20:00:05|A0|\n2026-12-12 20:00:05|zz|A\n", LogKind::ServerCsv,
       ": no usable line (2 bad lines skipped: "},
      {"[]", LogKind::ServerJson, ": no usable entry"},
      {"{\"results\": [", LogKind::ServerJson, ": not JSON: "},
  };
  for (const auto& test : cases) {
    const auto path = Write("log", test.bytes);
    HeardList list;
    KissDecoder decoder(&list);
    const LogFileResult result = DecodeLogFile(path, decoder);
    EXPECT_EQ(result.kind, test.kind);
    EXPECT_EQ(result.file.outcome, DecodeFileResult::Outcome::NotOpened) << test.bytes;
    EXPECT_TRUE(result.file.message.starts_with(path.string() + test.message)) << result.file.message;
  }
}

}  // namespace
}  // namespace vornel
