// The live link over a serial line against pseudo-terminals made here: the
// test holds the TNC's end. Unplugged and back with a frame cut in the
// middle, garbage and a long frame, the init text and the KISS return on the
// line, a second opener, a device that does not exist. Every wait is bounded.

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "live/pseudo_tnc.hpp"
#include "live/serial/kiss_serial_link.hpp"
#include "live/tcp/live_link.hpp"
#include "store/record_store.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::BeaconData28;
using testing::Frame;
using testing::PseudoTnc;
using testing::TempFolder;
using State = KissTransport::State;

// Every wait returns false after this long, so a stuck link fails the test instead of hanging it.
constexpr int kWaitMillis = 20000;  // the longest any condition is waited for

// n sets both the last of the eight bytes and the second argument, which is what lets later checks
// tell Beacon(1) from Beacon(2) in a recording.
std::string Beacon(std::uint8_t n) { return Frame(BeaconData28({1, 2, 3, 4, 5, 6, 7, n}, n)); }

// The fixture owns a temporary folder, so each test's recordings and pseudo-terminal names start
// empty.
class SerialLinkTest : public ::testing::Test {
 protected:
  // Setting serial makes the link open the device instead of TCP; the baud is left at its default,
  // which the state texts show as 9600.
  LiveLinkOptions Options(const std::filesystem::path& device) const {
    LiveLinkOptions options;
    options.serial = SerialLinkSettings{};
    options.serial->device = device.string();
    options.recordingFolder = folder_.path() / "recordings";
    return options;
  }

  // qWaitFor runs the event loop while it polls, which the link needs in order to open, read and
  // change state.
  static bool WaitFor(const LiveLink& link, State state) {
    return QTest::qWaitFor([&] { return link.Client().state() == state; }, kWaitMillis);
  }

  // The data frames of the link's recording, command bytes included.
  static std::vector<std::string> Recorded(const LiveLink& link) {
    // The first byte of each recorded frame is the command byte; the tests drop it with substr(1)
    // and wrap the rest with Frame() to compare with a Beacon().
    std::vector<std::string> frames;
    for (const testing::TimedFrame& frame :
         testing::TimedFrames(testing::ReadFile(link.Recorder().CurrentPath()))) {
      frames.push_back(frame.bytes);
    }
    return frames;
  }

  TempFolder folder_;
};

TEST_F(SerialLinkTest, TheInitTextGoesOutByteForByteThenEveryBeaconIsRecordedAndTheReturnEndsIt) {
  PseudoTnc tnc(folder_.path() / "tnc");
  LiveLinkOptions options = Options(tnc.Name());
  // The literal holds backslash escapes as text; ParseInitText turns them into the raw bytes the
  // TNC must receive.
  const std::string init = ParseInitText("KISS ON\\rRESTART\\r\\xC0\\x01\\x32\\xC0").bytes;
  options.serial->initBytes = init;
  options.serial->kissExit = true;
  RecordStore store;
  LiveLink link(options, &store, nullptr);
  link.Start();
  ASSERT_TRUE(WaitFor(link, State::Connected)) << link.Client().StateText().toStdString();
  EXPECT_TRUE(link.Client().StateText().startsWith(
      QStringLiteral("TNC: connected to %1 at 9600").arg(QString::fromStdString(tnc.Name().string()))))
      << link.Client().StateText().toStdString();
  // Received() accumulates, so the wait stops once enough bytes have come and the equality below
  // then rejects any extra or reordered byte.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tnc.Received().size() >= init.size(); }, kWaitMillis));
  EXPECT_EQ(tnc.Received(), init);

  // Byte by byte, as a slow line delivers them, and all at once.
  const std::string first = Beacon(1);
  // One byte a write, so the link has to join a frame split over many reads.
  for (const char byte : first) {
    tnc.Send(std::string(1, byte));
  }
  // Two frames in one write must still give two records.
  tnc.Send(Beacon(2) + Beacon(3));
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.RecordCount() == 3; }, kWaitMillis)) << store.RecordCount();
  EXPECT_EQ(link.Status().endpoint, QString::fromStdString(tnc.Name().string()) + " at 9600");
  EXPECT_EQ(link.Status().labelName, link.Status().endpoint);

  link.Stop();
  EXPECT_EQ(link.Client().state(), State::Disconnected);
  // With kissExit set, Stop() sends the KISS return frame after the init text, and nothing else is
  // written.
  EXPECT_EQ(tnc.Received(), init + std::string(kKissReturnFrame));
  const std::vector<std::string> recorded = Recorded(link);
  ASSERT_EQ(recorded.size(), 3U);
  EXPECT_EQ(Frame(recorded[0].substr(1)), first);
}

TEST_F(SerialLinkTest, UnpluggedMidFrameAndBackTheCutFrameIsCountedAndTheDeviceReopenedByItsName) {
  PseudoTnc tnc(folder_.path() / "by-id-tnc");
  RecordStore store;
  QStringList conditions;  // outlives the link, which tells its stop
  LiveLink link(Options(tnc.Name()), &store, nullptr);
  QObject::connect(&link.Client(), &KissTransport::conditionChanged,
                   [&] { conditions << link.Client().StateText(); });
  link.Start();
  ASSERT_TRUE(WaitFor(link, State::Connected));
  const std::string cut = Beacon(9);
  // One whole beacon and the first half of another, so the line is unplugged in the middle of a
  // frame.
  tnc.Send(Beacon(1) + cut.substr(0, cut.size() / 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.RecordCount() == 1; }, kWaitMillis));
  // The half frame reaches the link before the line goes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tnc.Waiting() == 0; }, kWaitMillis)) << tnc.Waiting();

  tnc.Unplug();
  ASSERT_TRUE(WaitFor(link, State::Retrying)) << link.Client().StateText().toStdString();
  // The half frame is counted as cut off, not recorded.
  EXPECT_EQ(link.Session().Counts().cutOff, 1U);
  EXPECT_TRUE(link.Client().StateText().contains(QStringLiteral(" lost (")))
      << link.Client().StateText().toStdString();
  // Attempts while it is away find no device, and back-off doubles.
  ASSERT_TRUE(QTest::qWaitFor([&] { return link.Client().LastError() == QStringLiteral("no such device"); },
                              kWaitMillis))
      << link.Client().LastError().toStdString();

  // A new pseudo-terminal behind the same symbolic link name; reconnecting proves the link reopens
  // the device by that name.
  tnc.Plug();
  ASSERT_TRUE(WaitFor(link, State::Connected)) << link.Client().StateText().toStdString();
  tnc.Send(Beacon(2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.RecordCount() == 2; }, kWaitMillis));
  const std::vector<std::string> recorded = Recorded(link);
  ASSERT_EQ(recorded.size(), 2U);
  // Only the whole beacons are recorded; the half frame left nothing behind.
  EXPECT_EQ(Frame(recorded[1].substr(1)), Beacon(2));
  // One line a change: connecting, up, down (for the loss, then for the
  // missing device), up again.
  ASSERT_GE(conditions.size(), 4) << conditions.join('\n').toStdString();
  EXPECT_TRUE(conditions.front().startsWith(QStringLiteral("TNC: connecting to ")));
  EXPECT_TRUE(conditions.back().startsWith(QStringLiteral("TNC: connected to ")));
  // Exactly one line names the missing device although several attempts find none: a line is added
  // only when the condition changes.
  EXPECT_TRUE(conditions.filter(QStringLiteral("(no such device)")).size() == 1)
      << conditions.join('\n').toStdString();
}

TEST_F(SerialLinkTest, GarbageAndALongFrameAreDroppedAndTheBeaconsAfterThemKept) {
  PseudoTnc tnc(folder_.path() / "tnc");
  RecordStore store;
  LiveLink link(Options(tnc.Name()), &store, nullptr);
  link.Start();
  ASSERT_TRUE(WaitFor(link, State::Connected));
  std::string garbage;
  // 3000 bytes from an arithmetic sequence modulo 251; the FEND bytes among them make the decoder
  // start frames inside the garbage.
  for (int i = 0; i < 3000; ++i) {
    garbage += static_cast<char>((i * 37 + 11) % 251);  // FEND (C0) among them
  }
  // A frame 100 bytes over kMaxLinkFrameLength between two good beacons.
  tnc.Send(garbage + Beacon(1) + Frame(std::string(kMaxLinkFrameLength + 100, 'x')) + Beacon(2));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return store.RecordCount() >= 2 && link.Session().Counts().oversized == 1; }, kWaitMillis))
      << store.RecordCount();
  const std::vector<std::string> recorded = Recorded(link);
  ASSERT_GE(recorded.size(), 2U);
  // The last two records are compared, not the first two, because garbage may have added records
  // before them.
  EXPECT_EQ(Frame(recorded[recorded.size() - 2].substr(1)), Beacon(1));
  EXPECT_EQ(Frame(recorded.back().substr(1)), Beacon(2));
  EXPECT_EQ(link.Client().state(), State::Connected);
}

TEST_F(SerialLinkTest, ASecondOpenerIsToldTheDeviceIsInUseAndReadsNothingUntilItIsFree) {
  PseudoTnc tnc(folder_.path() / "tnc");
  RecordStore firstStore;
  RecordStore secondStore;
  LiveLinkOptions secondOptions = Options(tnc.Name());
  // A separate recording folder, so the two links never write to the same recording.
  secondOptions.recordingFolder = folder_.path() / "second";
  LiveLink first(Options(tnc.Name()), &firstStore, nullptr);
  LiveLink second(secondOptions, &secondStore, nullptr);
  first.Start();
  ASSERT_TRUE(WaitFor(first, State::Connected));
  second.Start();
  // The second link cannot open the device while the first holds it, and keeps retrying.
  ASSERT_TRUE(WaitFor(second, State::Retrying));
  EXPECT_EQ(second.Client().LastError(), QStringLiteral("in use by another program"));
  tnc.Send(Beacon(1) + Beacon(2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return firstStore.RecordCount() == 2; }, kWaitMillis));
  EXPECT_EQ(secondStore.RecordCount(), 0);

  first.Stop();
  // Once the first link stops and frees the device, the second link's retry opens it.
  ASSERT_TRUE(WaitFor(second, State::Connected)) << second.Client().StateText().toStdString();
  tnc.Send(Beacon(3));
  ASSERT_TRUE(QTest::qWaitFor([&] { return secondStore.RecordCount() == 1; }, kWaitMillis));
  // The stopped link records nothing more.
  EXPECT_EQ(firstStore.RecordCount(), 2);
}

TEST_F(SerialLinkTest, ADeviceThatDoesNotExistIsNamedAndTriedAgain) {
  const std::filesystem::path missing = folder_.path() / "ttyUSB7";
  RecordStore store;
  LiveLink link(Options(missing), &store, nullptr);
  link.Start();
  ASSERT_TRUE(WaitFor(link, State::Retrying));
  EXPECT_EQ(link.Client().LastError(), QStringLiteral("no such device"));
  // After a failed open a retry is pending; Stop() must cancel it, as checked below.
  EXPECT_TRUE(link.Client().AttemptScheduled());
  EXPECT_TRUE(link.Client().StateText().startsWith(
      QStringLiteral("TNC: %1 at 9600 lost (no such device), retrying in ")
          .arg(QString::fromStdString(missing.string()))))
      << link.Client().StateText().toStdString();
  link.Stop();
  EXPECT_FALSE(link.Client().AttemptScheduled());
}

TEST_F(SerialLinkTest, AFileThatIsNoSerialDeviceIsToldSo) {
  const std::filesystem::path file = folder_.path() / "notes.txt";
  testing::WriteFile(file, "not a TNC");
  RecordStore store;
  LiveLink link(Options(file), &store, nullptr);
  link.Start();
  ASSERT_TRUE(WaitFor(link, State::Retrying));
  EXPECT_TRUE(link.Client().LastError().startsWith(QStringLiteral("not a serial device (")))
      << link.Client().LastError().toStdString();
  // Opening a regular file as a device leaves its contents unchanged.
  EXPECT_EQ(testing::ReadFile(file), "not a TNC");
}

TEST(SerialOpenFailure, WhatToDoAboutIt) {
  struct Case {
    SerialOpenFailure failure;
    QString text;
  };
  // By position, each failure is the Qt error, Qt's text, two flags and a group name; the rows
  // show that a dangling name reads as a missing device, that an empty group falls back to
  // dialout, that the second flag set turns a permission error into "in use", and that an
  // OpenError passes Qt's text through.
  const std::vector<Case> cases = {
      {{QSerialPort::DeviceNotFoundError, QStringLiteral("No such file or directory"), true, true, {}},
       QStringLiteral("no such device")},
      // A dangling /dev/serial/by-id/ name: whatever Qt says.
      {{QSerialPort::UnknownError, QStringLiteral("x"), false, true, {}}, QStringLiteral("no such device")},
      {{QSerialPort::PermissionError, QStringLiteral("Permission denied"), true, false,
        QStringLiteral("dialout")},
       QStringLiteral("permission denied: add yourself to the group dialout")},
      {{QSerialPort::PermissionError, QStringLiteral("Permission denied"), true, false,
        QStringLiteral("uucp")},
       QStringLiteral("permission denied: add yourself to the group uucp")},
      {{QSerialPort::PermissionError, QStringLiteral("Permission denied"), true, false, {}},
       QStringLiteral("permission denied: add yourself to the group dialout")},
      // Locked by another program, or held exclusively: this user may use it otherwise.
      {{QSerialPort::PermissionError, QStringLiteral("Permission error while locking the device"), true, true,
        QStringLiteral("dialout")},
       QStringLiteral("in use by another program")},
      {{QSerialPort::UnsupportedOperationError,
        QStringLiteral("Inappropriate ioctl for device"),
        true,
        true,
        {}},
       QStringLiteral("not a serial device (Inappropriate ioctl for device)")},
      {{QSerialPort::OpenError, QStringLiteral("Device is already open"), true, true, {}},
       QStringLiteral("Device is already open")},
  };
  for (const Case& c : cases) {
    // A failure prints Qt's text, which tells apart rows that share an expected text.
    EXPECT_EQ(SerialOpenFailureText(c.failure), c.text) << c.failure.qtText.toStdString();
  }
}

}  // namespace
}  // namespace vornel
