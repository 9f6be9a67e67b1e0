// Logs, settings files and output places as they turn up at a ground
// station: missing, cut off, huge, binary, in folders nobody may write. Each
// case either works or ends with a message that names the file and the
// reason, and no case touches a file that was already there.
#include <gtest/gtest.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "config/settings_file.hpp"
#include "export/exports.hpp"
#include "export/output_names.hpp"
#include "kiss/kiss_decoder.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::TestDecoder;

namespace fs = std::filesystem;
using testing::BeaconData28;
using testing::Frame;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

constexpr const char* kStamp = "2026-12-12 20:41:10";
constexpr std::uint64_t kTwoGigabytes = std::uint64_t{1} << 31U;

std::string RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(generator() & 0xFFU);
  }
  return bytes;
}

void AppendToFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file of `size` bytes that takes no room on disk: zeros, then `tail`.
void WriteSparseFile(const fs::path& path, std::string_view head, std::uint64_t size, std::string_view tail) {
  WriteFile(path, head);
  fs::resize_file(path, size);
  AppendToFile(path, tail);
}

// Every file below `folder`: its name, size and first bytes (enough to see a
// change without reading gigabytes).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (!entry.is_regular_file()) {
      files[name] = "folder";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    files[name] = std::to_string(entry.file_size()) + ":" + head;
  }
  return files;
}

// Whether a file can be created in `folder` (root can write almost anywhere).
bool CanCreateFileIn(const fs::path& folder) {
  const fs::path probe = folder / ".vornel-write-probe";
  std::FILE* file = std::fopen(probe.c_str(), "wx");
  if (file == nullptr) {
    return false;
  }
  std::fclose(file);
  fs::remove(probe);
  return true;
}

// ---------------------------------------------------------------------------
// Logs

constexpr int kAsInMemory = -1;  // as many records as the same bytes give in memory

struct LogCase {
  std::string name;
  std::function<std::string(const fs::path& folder)> make;  // writes the log, gives its path
  bool opened;
  bool complete;
  std::string reason;        // the failure the message names, empty when there is none
  int newRecords;            // records the log adds, or kAsInMemory
  std::int64_t frameLength;  // FrameLength afterwards (29 is left by the first log)
};

std::string Beacon() { return BeaconData28(); }

// A log of `count` beacons whose every data byte is escaped, after `header`
// bytes of junk, so escape pairs fall across every read boundary in one of
// the shifts.
std::string EscapedBeacons(std::size_t header, int count) {
  std::string log(header, 'x');
  for (int i = 0; i < count; ++i) {
    log += Frame(std::string(28, '\xC0'));
  }
  return log;
}

TEST(BadInput, LogsEitherDecodeOrSayWhyAndChangeNoFile) {
  const std::string beacon = Beacon();
  const std::vector<LogCase> cases = {
      {"missing log", [](const fs::path& f) { return (f / "missing.kss").string(); }, false, false,
       testing::ErrorReason(ENOENT), 0, 29},
      {"folder given as a log",
       [](const fs::path& f) {
         fs::create_directory(f / "logs.kss");
         return (f / "logs.kss").string();
       },
       false, false, testing::ErrorReason(EISDIR), 0, 29},
      {"empty file",
       [](const fs::path& f) {
         WriteFile(f / "empty.kss", "");
         return (f / "empty.kss").string();
       },
       true, true, "", 0, 29},
      {"4 MB of random bytes",
       [](const fs::path& f) {
         WriteFile(f / "noise.kss", RandomBytes(std::size_t{4} << 20U, 7));
         return (f / "noise.kss").string();
       },
       true, true, "", kAsInMemory, kAsInMemory},
      {"escape pairs across read boundaries",
       [](const fs::path& f) {
         WriteFile(f / "escaped.kss", EscapedBeacons(0, 20000));
         return (f / "escaped.kss").string();
       },
       true, true, "", 20000, 29},
      {"escape pairs across read boundaries, shifted by a byte",
       [](const fs::path& f) {
         WriteFile(f / "escaped.kss", EscapedBeacons(1, 20000));
         return (f / "escaped.kss").string();
       },
       true, true, "", 20000, 29},
      {"cut off inside a frame",
       [&](const fs::path& f) {
         WriteFile(f / "cut.kss", Frame(beacon) + "\xC0" + std::string(1, '\0') + beacon.substr(0, 20));
         return (f / "cut.kss").string();
       },
       true, true, "", 1, 21},
      {"cut off before the closing FEND of a beacon",
       [&](const fs::path& f) {
         WriteFile(f / "cut.kss", "\xC0" + std::string(1, '\0') + beacon);
         return (f / "cut.kss").string();
       },
       true, true, "", 1, 29},
      {"cut off inside an escape (the lone FESC counts as a byte)",
       [&](const fs::path& f) {
         WriteFile(f / "cut.kss", "\xC0" + std::string(1, '\0') + beacon.substr(0, 27) + "\xDB");
         return (f / "cut.kss").string();
       },
       true, true, "", 1, 29},
      {"frame of 40,001 bytes after a beacon",
       [&](const fs::path& f) {
         WriteFile(f / "long.kss", Frame(beacon) + Frame(std::string(40000, 'U')));
         return (f / "long.kss").string();
       },
       true, true, "", 1, 40001},
      {"frame of 200,001 bytes, beyond what is kept of a frame",
       [&](const fs::path& f) {
         WriteFile(f / "long.kss",
                   Frame(std::string(200000, '\xDB')) + Frame(beacon) + Frame(std::string(200000, 'U')));
         return (f / "long.kss").string();
       },
       true, true, "", 1, 200001},
      {"a million FENDs",
       [](const fs::path& f) {
         WriteFile(f / "fends.kss", std::string(1000000, '\xC0'));
         return (f / "fends.kss").string();
       },
       true, true, "", 0, 29},
      {"a million FENDs, then a beacon",
       [&](const fs::path& f) {
         WriteFile(f / "fends.kss", std::string(1000001, '\xC0') + std::string(1, '\0') + beacon + "\xC0");
         return (f / "fends.kss").string();
       },
       true, true, "", 1, 29},
      // One frame of two gigabytes of zeros between two beacons: only the
      // first 64 KiB of it are kept, and its length does not wrap.
      {"2 GB sparse file with a beacon at each end",
       [&](const fs::path& f) {
         WriteSparseFile(f / "sparse.kss", Frame(beacon), kTwoGigabytes, Frame(beacon));
         return (f / "sparse.kss").string();
       },
       true, true, "", 2, 29},
      // The kernel opens it but fails the first read.
      {"a file that fails to read after it opened",
       [](const fs::path&) { return std::string("/proc/self/mem"); }, true, false, testing::ErrorReason(EIO),
       0, 29},
  };

  const std::string first = Frame(kStamp) + Frame(beacon);
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    WriteFile(folder / "first.kss", first);
    WriteFile(folder / "first.csv", "an earlier table");
    WriteFile(folder / "first.tlm", "an earlier report");
    const std::string path = c.make(folder.path());
    const auto filesBefore = Snapshot(folder.path());

    TestDecoder decoder;
    ASSERT_TRUE(decoder.DecodeKissFile(folder / "first.kss").complete());
    const DecodeFileResult result = decoder.DecodeKissFile(path);

    EXPECT_EQ(result.opened(), c.opened);
    EXPECT_EQ(result.complete(), c.complete);
    if (!c.opened) {
      // "Open Error": the path, the error number and the reason; nothing decoded.
      EXPECT_EQ(result.message, "The following error with " + path + " occured: \r\nError # " +
                                    std::to_string(result.errorNumber) + "\r\n" + c.reason);
      EXPECT_NE(result.errorNumber, 0);
      EXPECT_EQ(result.outcome, DecodeFileResult::Outcome::NotOpened);
    } else if (!c.complete) {
      EXPECT_EQ(result.message, path + " could not be read to its end: " + c.reason);
      EXPECT_EQ(result.outcome, DecodeFileResult::Outcome::ReadError);
    } else {
      EXPECT_EQ(result.message, "");
      EXPECT_EQ(result.outcome, DecodeFileResult::Outcome::Complete);
    }

    // The file reader, which reads in pieces, gives what the whole log
    // gives in memory (the 2 GB file aside).
    const bool small =
        path.rfind("/proc/", 0) != 0 && (!fs::is_regular_file(path) || fs::file_size(path) < (64U << 20U));
    if (c.opened && small) {
      TestDecoder memory(first);
      memory.Decode(ReadFile(path));
      ASSERT_EQ(decoder.RecordCount(), memory.RecordCount());
      for (std::int32_t i = 1; i <= memory.RecordCount(); ++i) {
        EXPECT_EQ(decoder.Records.Data(i), memory.Records.Data(i)) << "record " << i;
        EXPECT_EQ(decoder.Records.RxTime(i), memory.Records.RxTime(i)) << "record " << i;
      }
      EXPECT_EQ(decoder.Last.FrameLength, memory.Last.FrameLength);
      EXPECT_EQ(decoder.Last.FrameHex, memory.Last.FrameHex);
    }
    if (c.newRecords != kAsInMemory) {
      EXPECT_EQ(decoder.RecordCount(), 1 + c.newRecords);
    }
    if (c.frameLength != kAsInMemory) {
      EXPECT_EQ(decoder.Last.FrameLength, c.frameLength);
    }
    EXPECT_EQ(decoder.Kiss.RxTimeText(), kStamp);
    EXPECT_EQ(decoder.Records.RxTime(1), kStamp);
    EXPECT_EQ(Snapshot(folder.path()), filesBefore);
  }
}

// ---------------------------------------------------------------------------
// Settings files: there is no message for them; whatever cannot be read
// leaves the defaults, and the lines that can be read still count.

struct SettingsCase {
  std::string name;
  std::function<std::string(const fs::path& folder)> make;
  std::string imagePath;
  bool showCaptureButton;
};

TEST(BadInput, SettingsFilesThatAreBinaryHugeOrFoldersKeepTheDefaults) {
  const std::vector<SettingsCase> cases = {
      {"1 MB of random bytes",
       [](const fs::path& f) {
         WriteFile(f / "conf.ini", RandomBytes(std::size_t{1} << 20U, 11));
         return (f / "conf.ini").string();
       },
       "/start/", true},
      {"random bytes, then a readable line",
       [](const fs::path& f) {
         WriteFile(f / "conf.ini", RandomBytes(std::size_t{64} << 10U, 12) + "\rSCREENSHOT=NO\r\n");
         return (f / "conf.ini").string();
       },
       "/start/", false},
      {"256 MB sparse line, then a readable line",
       [](const fs::path& f) {
         WriteSparseFile(f / "conf.ini", "IMAGE_PATH=/huge/", std::uint64_t{256} << 20U,
                         "\r\nSCREENSHOT=NO\r\n");
         return (f / "conf.ini").string();
       },
       "/start/", false},
      {"a million lines, the last one wins",
       [](const fs::path& f) {
         std::string text;
         for (int i = 0; i < 1000000; ++i) {
           text += "IMAGE_PATH=/x/\r\n";
         }
         WriteFile(f / "conf.ini", text + "IMAGE_PATH=/last/\r\n");
         return (f / "conf.ini").string();
       },
       "/last/", true},
      {"a folder",
       [](const fs::path& f) {
         fs::create_directory(f / "conf.ini");
         return (f / "conf.ini").string();
       },
       "/start/", true},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = c.make(folder.path());
    const auto filesBefore = Snapshot(folder.path());
    Settings settings{"/start/", true};
    ReadSettingsFile(path, settings);
    EXPECT_EQ(settings.imagePath, c.imagePath);
    EXPECT_EQ(settings.showCaptureButton, c.showCaptureButton);
    EXPECT_EQ(Snapshot(folder.path()), filesBefore);
  }
}

// ---------------------------------------------------------------------------
// Output places

TestDecoder TwoRecords() {
  return TestDecoder(Frame(kStamp) + Frame(BeaconData28()) +
                     Frame(BeaconData28({0, 0, 0, 255, 2, 0, 7, 61}, 86400)));
}

struct OutputCase {
  std::string name;
  std::function<std::string(const fs::path& folder)> prepare;  // gives the log beside which to write
  bool written;
  std::string reason;  // of a failure; empty: whatever the system says, as long as it says something
  std::function<void(const fs::path& folder)> alsoCheck = nullptr;
};

// Writes the CSV table and the TLM report beside the case's log and checks
// the outcome, the files, and that every earlier file is as it was.
void CheckOutputCase(const OutputCase& c, const fs::path& folder) {
  SCOPED_TRACE(c.name);
  WriteFile(folder / "earlier.csv", "an earlier table");
  WriteFile(folder / "earlier.tlm", "an earlier report");
  const std::string log = c.prepare(folder);
  auto filesBefore = Snapshot(folder);
  const TestDecoder decoder = TwoRecords();

  for (const bool csv : {true, false}) {
    const ExportOutcome outcome =
        csv ? ExportCsv(log, decoder.Records, DefaultChannelNames(), ".")
            : ExportTlm(log, decoder.Records, DefaultChannelNames(), DefaultChannelUnits(), ChannelTexts{});
    const std::string path = OutputPathFor(log, csv ? ".csv" : ".tlm");
    EXPECT_EQ(outcome.path, path);
    EXPECT_EQ(outcome.written, c.written);
    if (c.written) {
      EXPECT_EQ(outcome.statusText, path + " has been written");
      const std::string text = ReadFile(path);
      EXPECT_EQ(text.substr(0, csv ? 5 : kTlmTitle.size()), csv ? "time;" : kTlmTitle);
      filesBefore[fs::relative(path, folder).string()] = std::to_string(text.size()) + ":" + text;
    } else {
      const std::string prefix = path + " could not be written: ";
      ASSERT_EQ(outcome.statusText.substr(0, prefix.size()), prefix);
      if (c.reason.empty()) {
        EXPECT_GT(outcome.statusText.size(), prefix.size());
      } else {
        EXPECT_EQ(outcome.statusText, prefix + c.reason);
      }
    }
  }
  // Earlier files as they were, and no half-written or temporary file.
  EXPECT_EQ(Snapshot(folder), filesBefore);
  if (c.alsoCheck) {
    c.alsoCheck(folder);
  }
}

TEST(BadInput, OutputsThatCannotBeWrittenSayWhyAndKeepEarlierFiles) {
  const std::vector<OutputCase> cases = {
      {"output folder does not exist", [](const fs::path& f) { return (f / "gone" / "beacon.kss").string(); },
       false, testing::ErrorReason(ENOENT)},
      {"output path is a folder",
       [](const fs::path& f) {
         fs::create_directory(f / "beacon.csv");
         fs::create_directory(f / "beacon.tlm");
         return (f / "beacon.kss").string();
       },
       false, testing::ErrorReason(EISDIR)},
      // A read-only output file is replaced like any other: the new file is
      // put in its place by renaming, which asks the folder, not the file
      // (for root and for anyone else). It keeps its read-only mode.
      {"output file is read-only",
       [](const fs::path& f) {
         for (const char* name : {"beacon.csv", "beacon.tlm"}) {
           WriteFile(f / name, "an old output");
           fs::permissions(f / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         }
         return (f / "beacon.kss").string();
       },
       true, "",
       [](const fs::path& f) {
         for (const char* name : {"beacon.csv", "beacon.tlm"}) {
           EXPECT_EQ(fs::status(f / name).permissions(),
                     fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         }
       }},
  };
  for (const OutputCase& c : cases) {
    TempFolder folder;
    CheckOutputCase(c, folder.path());
  }
}

// A log that can be read in a folder nobody can write, not even root: it
// decodes, and both exports fail with the system's reason.
TEST(BadInput, ALogInAFolderNobodyCanWriteDecodesButCannotBeExported) {
  const fs::path log = "/proc/version";
  if (!fs::is_regular_file(log) || CanCreateFileIn(log.parent_path())) {
    GTEST_SKIP() << "no readable file in a folder that even root cannot write";
  }
  TestDecoder decoder;
  const DecodeFileResult result = decoder.DecodeKissFile(log.string());
  EXPECT_TRUE(result.opened());
  EXPECT_TRUE(result.complete());
  EXPECT_EQ(decoder.RecordCount(), 0);

  TempFolder folder;
  CheckOutputCase(
      {"log in a folder nobody can write", [&](const fs::path&) { return log.string(); }, false, ""},
      folder.path());
  EXPECT_FALSE(fs::exists(OutputPathFor(log.string(), ".csv")));
}

}  // namespace
}  // namespace vornel
