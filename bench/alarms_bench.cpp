// Alarms over a warm, pre-filled store of 10,000,000 records (built once,
// not timed): the whole list worked out with limits on every channel, in
// time order (one pass) and with the last tenth appended out of order (a
// sort first); the same without limits; and a live batch of ten records
// appended to a list that holds the rest.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "alarms/alarm_list.hpp"
#include "store/record_store.hpp"
#include "tools/log_generator.hpp"

namespace {

constexpr std::int32_t kRecords = 10'000'000;
constexpr std::int64_t kStart = 1'797'069'600'000;  // 2026-12-12 10:00:00 UTC
constexpr std::int64_t kStepMillis = 5'000;
constexpr std::int64_t kGap = 10 * vornel::kMinuteMillis;

// Every channel swings through its whole raw range every 1,792 records, so
// alarms open and return all the time: about 90,000 alarms in all.
vornel::BeaconData Beacon(std::int64_t n) {
  vornel::BeaconFields fields;
  fields.obcSeconds = static_cast<std::uint32_t>(n);
  for (int channel = 0; channel < vornel::kChannelCount; ++channel) {
    fields.channels[static_cast<std::size_t>(channel)] =
        static_cast<std::uint8_t>((n / 7 + channel * 31) % 256);
  }
  return vornel::MakeBeaconData(fields);
}

// `late`: the first tenth of the times go to the last tenth of the records,
// as when a week's first log is added last.
std::unique_ptr<vornel::RecordStore> MakeStore(bool late) {
  auto store = std::make_unique<vornel::RecordStore>();
  vornel::RecordBatch batch({vornel::SourceInfo::Kind::File, "bench.kss"});
  const std::int64_t tenth = kRecords / 10;
  for (std::int64_t n = 0; n < kRecords; ++n) {
    const std::int64_t slot = late ? (n < kRecords - tenth ? n + tenth : n - (kRecords - tenth)) : n;
    const vornel::StampInForce stamp(*vornel::ReceptionStamp::FromMillis(kStart + slot * kStepMillis),
                                     static_cast<std::uint64_t>(n + 1));
    batch.AppendBeacon(Beacon(n).data(), stamp);
  }
  store->Append(std::move(batch));
  return store;
}

const vornel::RecordStore& InOrder() {
  static const std::unique_ptr<vornel::RecordStore> store = MakeStore(false);
  return *store;
}

vornel::LimitsTable AllChannels() {
  vornel::LimitsTable limits{};
  for (int channel = 0; channel < vornel::kChannelCount; ++channel) {
    limits[static_cast<std::size_t>(channel)] = {
        vornel::ChannelValue(channel, 60), vornel::ChannelValue(channel, 200),
        vornel::ChannelValue(channel, 40), vornel::ChannelValue(channel, 220)};
  }
  return limits;
}

void BM_AlarmsAllChannelsInTimeOrder(benchmark::State& state) {
  const vornel::RecordStore& store = InOrder();
  vornel::AlarmList list(AllChannels(), kGap);
  for (auto _ : state) {
    list.Recompute(store);
    benchmark::DoNotOptimize(list.Alarms().size());
  }
  state.counters["alarms"] = static_cast<double>(list.Alarms().size());
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_AlarmsAllChannelsInTimeOrder)->Unit(benchmark::kMillisecond);

void BM_AlarmsAllChannelsLateLog(benchmark::State& state) {
  static const std::unique_ptr<vornel::RecordStore> store = MakeStore(true);
  vornel::AlarmList list(AllChannels(), kGap);
  for (auto _ : state) {
    list.Recompute(*store);
    benchmark::DoNotOptimize(list.Alarms().size());
  }
  state.counters["alarms"] = static_cast<double>(list.Alarms().size());
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_AlarmsAllChannelsLateLog)->Unit(benchmark::kMillisecond);

void BM_AlarmsNoLimits(benchmark::State& state) {
  const vornel::RecordStore& store = InOrder();
  vornel::AlarmList list;
  for (auto _ : state) {
    list.Recompute(store);
    benchmark::DoNotOptimize(list.Alarms().size());
  }
}
BENCHMARK(BM_AlarmsNoLimits)->Unit(benchmark::kMicrosecond);

// The window's live path: ten records appended after the rest.
void BM_AlarmsLiveBatchOfTen(benchmark::State& state) {
  const vornel::RecordStore& store = InOrder();
  vornel::AlarmList list(AllChannels(), kGap);
  for (auto _ : state) {
    state.PauseTiming();
    list.Reset();
    list.Append(store, 1, kRecords - 10);
    state.ResumeTiming();
    benchmark::DoNotOptimize(list.Append(store, kRecords - 9, kRecords).events.size());
  }
}
BENCHMARK(BM_AlarmsLiveBatchOfTen)->Unit(benchmark::kMicrosecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
