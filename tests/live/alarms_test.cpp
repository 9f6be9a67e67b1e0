// vornel-live with a limits file and an alarm program, fed by a KISS server
// on 127.0.0.1: each alarm event is one ALARM line on stderr and one run of
// the program with the fixed arguments, then the event's. Every wait is
// bounded.

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace vornel {
namespace {

using testing::BeaconData28;
using testing::BinaryStamp;
using testing::Frame;
using testing::TempFolder;

constexpr int kWaitMillis = 20000;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A beacon frame whose Batt Voltage byte is `raw` ((raw + 60) / 20 volts).
std::string BattFrame(int raw) {
  return Frame(BeaconData28({1, static_cast<std::uint8_t>(raw), 127, 8, 4, 100, 0, 80}));
}

// `server` on 127.0.0.1 sends `frames` to each client that connects.
bool Serve(QTcpServer& server, const std::string& frames) {
  if (!server.listen(QHostAddress::LocalHost, 0)) {
    return false;
  }
  QObject::connect(&server, &QTcpServer::newConnection, [&server, &frames] {
    while (QTcpSocket* client = server.nextPendingConnection()) {
      client->write(frames.data(), static_cast<qint64>(frames.size()));
    }
  });
  return true;
}
constexpr std::int64_t kTenOClock = 1797069600000;  // 2026-12-12 10:00:00 UTC

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(VornelLiveAlarms, EachEventRunsTheProgramOnceWithItsArguments) {
  // Batt Voltage (raw + 60) / 20: 8.0 V inside, 7.5 V a warning, 7.0 V critical;
  // ten seconds apart, so the second dip re-opens the alarm silently and the
  // return is told once: when a record comes more than the gap after it.
  const std::vector<int> raws = {100, 90, 80, 100, 90, 100, 100};
  std::string frames;
  for (std::size_t i = 0; i < raws.size(); ++i) {
    const std::int64_t later = i + 1 == raws.size() ? 120'000 : 0;  // two minutes on
    frames += BinaryStamp(kTenOClock + static_cast<std::int64_t>(i) * 10'000 + later);
    frames += BattFrame(raws[i]);
  }
  QTcpServer server;
  ASSERT_TRUE(Serve(server, frames));

  const TempFolder folder;
  testing::WriteFile(folder / "limits.ini", "[batt voltage]\nwarn_low = 7.6\ncrit_low = 7.2\n");
  const QString calls = QString::fromStdString(folder / "calls.txt");
  QProcess live;
  live.start(
      QStringLiteral(VORNEL_LIVE_PATH),
      {"--port", QString::number(server.serverPort()), "--record-dir", QString::fromStdString(folder / "rec"),
       "--limits", QString::fromStdString(folder / "limits.ini"), "--alarm-command",
       VORNEL_RECORD_ARGUMENTS_PATH, "--alarm-arg", calls, "--alarm-arg", "two words", "--gap", "1"});
  ASSERT_TRUE(live.waitForStarted(kWaitMillis));
  const std::vector<std::string> expected = {
      "[two words][open][warning][Batt Voltage][7.50][V][2026-12-12T10:00:10Z][2]",
      "[two words][critical][critical][Batt Voltage][7.00][V][2026-12-12T10:00:20Z][3]",
      "[two words][return][critical][Batt Voltage][8.00][V][2026-12-12T10:00:50Z][6]",
  };
  std::vector<std::string> seen;
  const bool allCalled = QTest::qWaitFor(
      [&] {
        seen = Lines(testing::ReadFile(folder.path() / "calls.txt"));
        return seen.size() >= expected.size();
      },
      kWaitMillis);
  // A further run would be a further ALARM line, counted once the program has ended.
  ::kill(static_cast<pid_t>(live.processId()), SIGTERM);
  ASSERT_TRUE(live.waitForFinished(kWaitMillis));
  const std::string err = live.readAllStandardError().toStdString();
  ASSERT_TRUE(allCalled) << err;

  // The runs overlap: their lines come in any order.
  seen = Lines(testing::ReadFile(folder.path() / "calls.txt"));
  std::sort(seen.begin(), seen.end());
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(seen, sorted);
  for (const char* line :
       {R"(ALARM open warning "Batt Voltage" 7.50 V at 2026-12-12T10:00:10Z record 2)",
        R"(ALARM critical critical "Batt Voltage" 7.00 V at 2026-12-12T10:00:20Z record 3)",
        R"(ALARM return critical "Batt Voltage" 8.00 V at 2026-12-12T10:00:50Z record 6)"}) {
    EXPECT_NE(err.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << err;
  }
  const std::vector<std::string> errLines = Lines(err);
  EXPECT_EQ(std::count_if(errLines.begin(), errLines.end(),
                          [](const std::string& line) { return line.rfind("ALARM ", 0) == 0; }),
            3)
      << err;
}

TEST(VornelLiveAlarms, AProgramThatCannotStartIsToldOnce) {
  std::string frames;
  std::int64_t millis = kTenOClock;
  for (const int raw : {80, 100, 80, 100}) {  // two alarms an hour apart: the first's return held
    frames += BinaryStamp(millis) + BattFrame(raw);
    millis += 3'600'000;
  }
  QTcpServer server;
  ASSERT_TRUE(Serve(server, frames));
  const TempFolder folder;
  testing::WriteFile(folder / "limits.ini", "[Batt Voltage]\ncrit_low = 7.2\n");
  QProcess live;
  live.start(
      QStringLiteral(VORNEL_LIVE_PATH),
      {"--port", QString::number(server.serverPort()), "--record-dir", QString::fromStdString(folder / "rec"),
       "--limits", QString::fromStdString(folder / "limits.ini"), "--alarm-command",
       QString::fromStdString(folder / "no-such-program")});
  ASSERT_TRUE(live.waitForStarted(kWaitMillis));
  const std::string failure = "alarm program " + (folder / "no-such-program") + " cannot be started";
  std::string err;
  const bool told = QTest::qWaitFor(
      [&] {
        err += live.readAllStandardError().toStdString();
        return err.find("record 3") != std::string::npos && err.find(failure) != std::string::npos;
      },
      kWaitMillis);
  // Every later word is on stderr once the program has ended.
  ::kill(static_cast<pid_t>(live.processId()), SIGTERM);
  ASSERT_TRUE(live.waitForFinished(kWaitMillis));
  err += live.readAllStandardError().toStdString();
  ASSERT_TRUE(told) << err;
  const std::size_t first = err.find(failure);
  EXPECT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(failure, first + 1), std::string::npos) << err;
}

// A station never runs without the alarms its operator set up: a limits
// file that cannot be read, or an alarm program without limits, is a wrong
// command line (status 2, so a service does not restart into it).
TEST(VornelLiveAlarms, RefusesToRunWithoutTheAlarmsAskedFor) {
  const TempFolder folder;
  testing::WriteFile(folder / "empty.ini", "; nothing set yet\n");
  testing::WriteFile(folder / "huge.ini", std::string(std::size_t{2} << 20U, ';'));
  const std::string program = folder / "page-me";
  struct Case {
    const char* name;
    QStringList arguments;
    std::string told;
  };
  const std::vector<Case> cases = {
      {"a limits file that is not there",
       {"--limits", Q(folder / "none.ini")},
       folder / "none.ini" + ": no such limits file"},
      {"a limits file that cannot be read",
       {"--limits", Q(folder / "huge.ini")},
       folder / "huge.ini" + ": cannot be read"},
      {"an alarm program and no limits found",
       {"--alarm-command", Q(program)},
       "--alarm-command needs limits: no limits.ini"},
      {"an alarm program and limits that set none",
       {"--alarm-command", Q(program), "--limits", Q(folder / "empty.ini")},
       folder / "empty.ini" + " sets no limit"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    QProcess live;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", Q(folder / "config"));  // no limits.ini there
    environment.insert("HOME", Q(folder.path().string()));
    live.setProcessEnvironment(environment);
    live.start(QStringLiteral(VORNEL_LIVE_PATH),
               QStringList{"--port", "8001", "--record-dir", Q(folder / "rec")} + each.arguments);
    ASSERT_TRUE(live.waitForFinished(kWaitMillis));
    const std::string err = live.readAllStandardError().toStdString();
    EXPECT_EQ(live.exitCode(), 2) << err;
    EXPECT_NE(err.find("vornel-live: " + each.told), std::string::npos) << err;
  }
}

// A slow alarm program (two seconds a run) and a channel that goes out and
// back 600 times, each return held: 1,200 events come faster than four runs
// at a time can take them. The queue fills, and only returns are dropped.
TEST(VornelLiveAlarms, ASlowProgramLosesReturnsButNoOpenOrCriticalEvent) {
  std::string frames;
  std::int64_t millis = kTenOClock;
  for (int cycle = 0; cycle < 600; ++cycle) {
    const int out = cycle % 10 == 0 ? 80 : 90;  // every tenth a critical one
    for (const int raw : {out, 100}) {
      frames += BinaryStamp(millis) + BattFrame(raw);
      millis += 10'000;
    }
    millis += 120'000;  // the next record comes after the gap: the return has held
  }
  QTcpServer server;
  ASSERT_TRUE(Serve(server, frames));
  const TempFolder folder;
  testing::WriteFile(folder / "limits.ini", "[Batt Voltage]\nwarn_low = 7.6\ncrit_low = 7.2\n");
  QProcess live;
  live.start(QStringLiteral(VORNEL_LIVE_PATH),
             {"--port", QString::number(server.serverPort()), "--record-dir", Q(folder / "rec"), "--limits",
              Q(folder / "limits.ini"), "--gap", "1", "--alarm-command", "/bin/sh", "--alarm-arg", "-c",
              "--alarm-arg", "sleep 2"});
  ASSERT_TRUE(live.waitForStarted(kWaitMillis));
  std::string err;
  const bool allTold = QTest::qWaitFor(
      [&] {
        err += live.readAllStandardError().toStdString();
        return err.find("record 1199") != std::string::npos;  // the last open
      },
      kWaitMillis);
  ::kill(static_cast<pid_t>(live.processId()), SIGTERM);
  ASSERT_TRUE(live.waitForFinished(kWaitMillis));
  err += live.readAllStandardError().toStdString();
  ASSERT_TRUE(allTold) << err.substr(0, 2000);
  const std::vector<std::string> lines = Lines(err);
  const auto count = [&lines](const std::string& start) {
    return std::count_if(lines.begin(), lines.end(),
                         [&start](const std::string& line) { return line.rfind(start, 0) == 0; });
  };
  EXPECT_EQ(count("ALARM open warning"), 540);
  EXPECT_EQ(count("ALARM open critical"), 60);
  EXPECT_EQ(count("ALARM return"), 599);  // the last return has not held yet
  EXPECT_EQ(count("vornel-live: alarm program busy with 1000 events waiting: return events are dropped"), 1)
      << err.substr(0, 2000);
  EXPECT_EQ(err.find("open and critical events are dropped"), std::string::npos);
}

}  // namespace
}  // namespace vornel
