// The alarm program's queue: at most four runs at once, further events wait
// in order in a bounded queue that makes room by dropping returns first; a
// program that cannot start is told at once and nothing queues behind it.
// The runs here wait at a gate the test opens, so every wait is for a cause.

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "alarm_program/alarm_program.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

using testing::TempFolder;

constexpr int kWaitMillis = 20000;
constexpr EventUrgency kU = EventUrgency::Urgent;
constexpr EventUrgency kR = EventUrgency::Return;

// The queue's order and what it drops, from a table: each case pushes its
// events (the first word names the event) into a queue of three.
TEST(AlarmEventQueue, DropsTheOldestReturnFirstAndUrgentEventsOnlyWithoutOne) {
  struct Case {
    const char* name;
    std::vector<std::pair<EventUrgency, std::string>> pushed;
    std::vector<std::optional<EventUrgency>> dropped;  // per push
    std::vector<std::string> left;                     // oldest first
  };
  const std::vector<Case> cases = {
      {"room: nothing dropped", {{kU, "o1"}, {kR, "r1"}, {kU, "c1"}}, {{}, {}, {}}, {"o1", "r1", "c1"}},
      {"full: the oldest waiting return goes, whatever comes",
       {{kR, "r1"}, {kU, "o1"}, {kR, "r2"}, {kU, "o2"}, {kR, "r3"}},
       {{}, {}, {}, kR, kR},
       {"o1", "o2", "r3"}},
      {"full of urgent events: a return that comes is the one dropped",
       {{kU, "o1"}, {kU, "c1"}, {kU, "o2"}, {kR, "r1"}},
       {{}, {}, {}, kR},
       {"o1", "c1", "o2"}},
      {"full of urgent events: an urgent one makes room by the oldest",
       {{kU, "o1"}, {kU, "c1"}, {kU, "o2"}, {kU, "c2"}},
       {{}, {}, {}, kU},
       {"c1", "o2", "c2"}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    AlarmEventQueue queue(3);
    for (std::size_t i = 0; i < each.pushed.size(); ++i) {
      EXPECT_EQ(queue.Push(each.pushed[i].first, {each.pushed[i].second}), each.dropped[i]) << i;
    }
    std::vector<std::string> left;
    while (std::optional<std::vector<std::string>> next = queue.Pop()) {
      left.push_back(next->front());
    }
    EXPECT_EQ(left, each.left);
  }
}

AlarmEvent EventOf(AlarmEventKind kind, std::int32_t record) {
  AlarmEvent event;
  event.kind = kind;
  event.record = record;
  event.millis = 1797069600000 + std::int64_t{record} * 10'000;
  return event;
}

// A run that waits until `gate` exists, then appends its event's kind and
// record to `calls`.
std::vector<std::string> GatedCommand(const TempFolder& folder) {
  return {"/bin/sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.02; done; echo \"$2 $8\" >> \"$1\"",
          folder / "gate", folder / "calls.txt"};
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(AlarmProgram, EventsBeyondFourRunsWaitAndAFullQueueDropsReturnsFirst) {
  const TempFolder folder;
  AlarmProgram program(nullptr, 2);
  QStringList told;
  QObject::connect(&program, &AlarmProgram::eventsDropped, [&](const QString& text) { told << text; });
  program.SetCommand(GatedCommand(folder));
  for (std::int32_t record = 1; record <= 4; ++record) {
    EXPECT_EQ(program.Run(EventOf(AlarmEventKind::Open, record)), AlarmProgram::Start::Started);
  }
  // Two wait; then each further event pushes out a waiting return.
  EXPECT_EQ(program.Run(EventOf(AlarmEventKind::Return, 5)), AlarmProgram::Start::Queued);
  EXPECT_EQ(program.Run(EventOf(AlarmEventKind::Critical, 6)), AlarmProgram::Start::Queued);
  EXPECT_EQ(program.Run(EventOf(AlarmEventKind::Return, 7)), AlarmProgram::Start::Queued);  // drops 5
  EXPECT_EQ(program.Run(EventOf(AlarmEventKind::Open, 8)), AlarmProgram::Start::Queued);    // drops 7
  EXPECT_EQ(program.Run(EventOf(AlarmEventKind::Return, 9)), AlarmProgram::Start::Queued);  // itself
  EXPECT_EQ(program.Run(EventOf(AlarmEventKind::Open, 10)), AlarmProgram::Start::Queued);   // drops 6
  EXPECT_EQ(program.Waiting(), 2U);
  EXPECT_EQ(program.DroppedReturns(), 3U);
  EXPECT_EQ(program.DroppedUrgent(), 1U);
  ASSERT_EQ(told.size(), 2);  // once per urgency
  EXPECT_TRUE(told[0].contains("return events are dropped")) << told[0].toStdString();
  EXPECT_TRUE(told[1].contains("open and critical events are dropped")) << told[1].toStdString();

  testing::WriteFile(folder / "gate", "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.Running() == 0 && program.Waiting() == 0; }, kWaitMillis));
  EXPECT_EQ(SortedLines(testing::ReadFile(folder / "calls.txt")),
            (std::vector<std::string>{"open 1", "open 10", "open 2", "open 3", "open 4", "open 8"}));
}

TEST(AlarmProgram, AProgramThatCannotStartIsToldAtTheFirstEventAndNothingWaitsBehindIt) {
  const TempFolder folder;
  AlarmProgram program;
  QStringList failed;
  QStringList dropped;
  QObject::connect(&program, &AlarmProgram::failedToStart, [&](const QString& text) { failed << text; });
  QObject::connect(&program, &AlarmProgram::eventsDropped, [&](const QString& text) { dropped << text; });
  program.SetCommand({folder / "no-such-program", "word"});
  for (std::int32_t record = 1; record <= 40; ++record) {
    program.Run(EventOf(AlarmEventKind::Open, record));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.Running() == 0; }, kWaitMillis));
  ASSERT_EQ(failed.size(), 1);
  const QString& text = failed[0];
  EXPECT_TRUE(text.startsWith(
      QString::fromStdString("alarm program " + (folder / "no-such-program") + " cannot be started: ")))
      << text.toStdString();
  EXPECT_EQ(program.Waiting(), 0U);
  EXPECT_EQ(program.NotRun(), 36U);  // 4 tried to start; those waiting behind them are not run
  EXPECT_EQ(dropped.size(), 0);

  // Once it is there, the next event runs it.
  const std::vector<std::string> gated = GatedCommand(folder);
  testing::WriteFile(folder / "gate", "");
  program.SetCommand(gated);
  EXPECT_EQ(program.Run(EventOf(AlarmEventKind::Critical, 41)), AlarmProgram::Start::Started);
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.Running() == 0; }, kWaitMillis));
  EXPECT_EQ(testing::ReadFile(folder / "calls.txt"), "critical 41\n");
}

}  // namespace
}  // namespace vornel
