// Daily rewards by day number and the offline bonus.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/time/time_service.h"
#include "savable/savable_api.h"
#include "services/bonus/daily_reward.h"
#include "services/bonus/offline_bonus.h"
#include "services/time/daily_detector.h"
#include "services/time/missing_detector.h"

namespace {

namespace sv = Template::Scripts::Savable;
using Template::Scripts::Bonus::DailyReward;
using Template::Scripts::Bonus::DailyRewardConfig;
using Template::Scripts::Bonus::DailyRewardService;
using Template::Scripts::Bonus::OfflineBonusConfig;
using Template::Scripts::Bonus::OfflineBonusService;
using Template::Scripts::TimeServices::DailyDetector;
using Template::Scripts::TimeServices::DateTime;
using Template::Scripts::TimeServices::IMissingHandler;
using Template::Scripts::TimeServices::MissingDetector;
using Template::Scripts::TimeServices::TimeService;

// The store's file, kept in memory.
class NoFile final : public sv::IFileInterface {
 public:
  // The path is ignored: one buffer stands for the file, so a read returns the last write, or an
  // empty vector before any write. The lock keeps a read and a write on different threads from
  // overlapping.
  void WriteBytes(const std::string&, const std::vector<std::uint8_t>& bytes) override {
    std::lock_guard lock(mutex_);
    bytes_ = bytes;
  }
  std::vector<std::uint8_t> ReadBytes(const std::string&) override {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::uint8_t> bytes_;
};

constexpr std::int64_t kHour = DateTime::TicksPerDay / 24;
// Noon, 1 June 2025.
constexpr DateTime kNow{638843760000000000};

class TimedRewardsTest : public ::testing::Test {
 protected:
  TimedRewardsTest()
      : store(sv::SavableContext{"/saves/rewards.bin"}, std::make_shared<NoFile>()) {}
  sv::SavableAPI store;
};

TEST(DateTimeTest, TicksCountFromYearOne) {
  using namespace std::chrono;
  const auto days = sys_days(year(1970) / January / 1) - sys_days(year(1) / January / 1);
  EXPECT_EQ(DateTime::UnixEpochTicks, days.count() * DateTime::TicksPerDay);
  const auto last = sys_days(year(9999) / December / 31) - sys_days(year(1) / January / 1);
  // `last` is midnight at the start of 31 December 9999, so one more day less one tick gives the
  // last instant of that year.
  EXPECT_EQ(DateTime::MaxTicks, (last.count() + 1) * DateTime::TicksPerDay - 1);
  EXPECT_TRUE(DateTime::IsValidTicks(DateTime::Now().Ticks));
}

TEST_F(TimedRewardsTest, DayNumbersRoundHalvesToEven) {
  const struct {
    std::int64_t hoursBefore;
    int day;
  } cases[] = {{0, 0},  {12, 0},  {13, 1},   {36, 2},        {60, 2},
               {84, 4}, {-12, 0}, {-36, -2}, {24 * 400, 400}};
  // The day is the distance from the saved reading in days, rounded to nearest with ties to even:
  // 12 h is 0.5 and gives 0, 36 h is 1.5 and gives 2, 60 h is 2.5 and also gives 2. A negative
  // hoursBefore puts the saved reading after kNow, so -36 gives -2.
  for (const auto& c : cases) {
    store.SaveLong(1, kNow.Ticks - c.hoursBefore * kHour);
    EXPECT_EQ(DailyDetector(store, 1).GetCurrentDay(kNow), c.day) << c.hoursBefore;
  }
}

// Each bad value must be replaced in the store, not just ignored, so that later days are counted
// from now. The extremes matter because subtracting the smallest 64-bit value from kNow would
// overflow.
TEST_F(TimedRewardsTest, ReadingsThatAreNoClockReadingStartAgainFromNow) {
  for (std::int64_t bad : {std::int64_t{-1}, std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max()}) {
    store.SaveLong(1, bad);
    EXPECT_EQ(DailyDetector(store, 1).GetCurrentDay(kNow), 0) << bad;
    EXPECT_EQ(store.GetLong(1), kNow.Ticks);
  }
}

TEST_F(TimedRewardsTest, RewardsOfTheCurrentDayInConfigurationOrder) {
  const DailyReward day0{0, 10, 0, 0};
  const DailyReward day2a{2, 20, 1, 0};
  const DailyReward day2b{2, 0, 0, 99};
  // The day 1 entry stands between the two for day 2, so the results show both that other days are
  // filtered out and that the remaining entries keep their order.
  DailyRewardService service(store, 5, DailyRewardConfig{{day0, day2a, {1, 5, 5, 5}, day2b}});

  // No reference yet: day 0, and now becomes the reference.
  EXPECT_EQ(service.GetRewards(kNow), std::vector<DailyReward>{day0});
  EXPECT_EQ(store.GetLong(5), kNow.Ticks);

  const DateTime later{kNow.Ticks + 48 * kHour};
  EXPECT_EQ(service.GetRewards(later), (std::vector<DailyReward>{day2a, day2b}));
  // Asking for rewards must not move the reference. Day 3 has no entry, so the list is empty; had
  // the call at 48 h moved the reference, 72 h would count as day 1 and return {1, 5, 5, 5}.
  EXPECT_TRUE(service.GetRewards(DateTime{kNow.Ticks + 72 * kHour}).empty());

  service.GotReward(later);
  EXPECT_EQ(service.GetRewards(later), std::vector<DailyReward>{day0});
}

// Counts the accesses made through the interface. The tests look at the public fields directly, so
// their own checks do not change the counts, and `reads` is mutable because the getters are const.
class Balances final : public Template::Scripts::Bonus::ISavableOfflineData {
 public:
  std::uint64_t Gold() const override { return ++reads, gold; }
  void SetGold(std::uint64_t v) override { ++writes, gold = v; }
  std::uint64_t Diamond() const override { return ++reads, diamond; }
  void SetDiamond(std::uint64_t v) override { ++writes, diamond = v; }
  std::uint64_t Score() const override { return ++reads, score; }
  void SetScore(std::uint64_t v) override { ++writes, score = v; }
  std::uint64_t gold = 0, diamond = 0, score = 0;
  mutable int reads = 0;
  int writes = 0;
};

TEST(OfflineBonusTest, IncrementsRoundHalvesToEvenAndSaturate) {
  const struct {
    double seconds;
    std::uint64_t rate;
    std::uint64_t added;
  } cases[] = {
      {10.5, 3, 32},  // 31.5 rounds to 32
      {2.5, 1, 2},    // 2.5 rounds to 2
      {0.0, 5, 0},
      {1.5, 0, 0},
      {3e9, 1, 2147483647},  // products of 2^31 or more add 2^31 - 1
      {1.0, std::numeric_limits<std::uint64_t>::max(), 2147483647},
  };
  for (const auto& c : cases) {
    Balances balances;
    balances.gold = 100;
    OfflineBonusService(OfflineBonusConfig{c.rate, 0, 2 * c.rate}, balances).OnMissing(c.seconds);
    EXPECT_EQ(balances.gold, 100 + c.added) << c.seconds << " s at " << c.rate;
    EXPECT_EQ(balances.diamond, 0u);
    // Three reads and three writes are expected even when nothing is added, as with 0.0 s or a
    // zero rate.
    EXPECT_EQ(balances.reads, 3);
    EXPECT_EQ(balances.writes, 3);
  }
}

// -0.001 s would round to an increment of 0, so the counters, not the balances, tell a skipped
// update from a zero one. NaN fails every ordered comparison, so a plain `seconds < 0` test would
// let it through.
TEST(OfflineBonusTest, NegativeOrUnknownAbsenceTouchesNothing) {
  for (double seconds : {-1.0, -0.001, std::numeric_limits<double>::quiet_NaN()}) {
    Balances balances;
    OfflineBonusService(OfflineBonusConfig{1, 1, 1}, balances).OnMissing(seconds);
    EXPECT_EQ(balances.reads, 0);
    EXPECT_EQ(balances.writes, 0);
  }
}

TEST(OfflineBonusTest, BalancesStopAtTheirLargestValue) {
  Balances balances;
  balances.score = std::numeric_limits<std::uint64_t>::max() - 1;
  // 5 s at 10 per second adds 50 to the largest value less 1; a plain unsigned sum would wrap
  // round to 48.
  OfflineBonusService(OfflineBonusConfig{0, 0, 10}, balances).OnMissing(5.0);
  EXPECT_EQ(balances.score, std::numeric_limits<std::uint64_t>::max());
}

class Recorder final : public IMissingHandler {
 public:
  explicit Recorder(std::vector<std::string>& log, std::string name) : log_(&log), name_(name) {}
  // The entry is logged before onCall runs, so a callback that unregisters or destroys handlers
  // cannot lose the record of this call.
  void OnMissing(double seconds) override {
    log_->push_back(name_ + " " + std::to_string(seconds));
    if (onCall) onCall();
  }
  std::function<void()> onCall;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class MissingDetectorTest : public TimedRewardsTest {
 protected:
  // The detector reads its time from `now` through the lambda. It is declared after ticks and now
  // so that both exist before it and outlive it.
  MissingDetectorTest() : detector(store, ticks, 9, [this] { return now; }) {}
  // Moves the clock, then runs one tick. The reported absence comes from the clock and the saved
  // reading, not from the 0.016 s frame length, so a test can make a gap of any size.
  void TickAt(std::int64_t t) {
    now.Ticks = t;
    ticks.UpdateFromMono(0.016f);
  }
  static std::string Gap(double s) { return std::to_string(s); }

  TimeService ticks;
  DateTime now = kNow;
  MissingDetector detector;
  std::vector<std::string> log;
};

TEST_F(MissingDetectorTest, ReportsGapsOfMoreThanASecondAndSavesEveryTick) {
  Recorder a(log, "a");
  detector.Register(&a);
  const std::int64_t second = DateTime::TicksPerSecond;
  const struct {
    std::int64_t at;
    const char* fired;  // empty: nothing
  } ticksAt[] = {
      {kNow.Ticks, ""},           // no entry yet: stored, no absence
      {kNow.Ticks + second, ""},  // exactly 1.0 s is no absence
      {kNow.Ticks + second * 5 / 2, "a 1.500000"},
      {kNow.Ticks + second * 5 / 2 + second / 60, ""},
      {kNow.Ticks - 100 * second, ""},            // clock set back: never reported
      {kNow.Ticks - 90 * second, "a 10.000000"},  // measured from the earlier reading
  };
  for (const auto& t : ticksAt) {
    log.clear();
    TickAt(t.at);
    EXPECT_EQ(log, std::string(t.fired).empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{t.fired})
        << t.at - kNow.Ticks;
    EXPECT_EQ(store.GetLong(9), t.at);
  }
}

TEST_F(MissingDetectorTest, AStoredValueThatIsNoClockReadingIsNoAbsence) {
  Recorder a(log, "a");
  detector.Register(&a);
  store.SaveLong(9, std::numeric_limits<std::int64_t>::min());
  TickAt(kNow.Ticks);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(store.GetLong(9), kNow.Ticks);
}

TEST_F(MissingDetectorTest, HandlersInRegistrationOrderWithDuplicates) {
  Recorder a(log, "a");
  Recorder b(log, "b");
  detector.Register(&a);
  detector.Register(&b);
  detector.Register(&a);
  TickAt(kNow.Ticks);
  TickAt(kNow.Ticks + 2 * DateTime::TicksPerSecond);
  EXPECT_EQ(log, (std::vector<std::string>{"a 2.000000", "b 2.000000", "a 2.000000"}));

  log.clear();
  // One UnRegister takes out one entry, the earliest: [a, b, a] becomes [b, a].
  detector.UnRegister(&a);
  TickAt(kNow.Ticks + 4 * DateTime::TicksPerSecond);
  EXPECT_EQ(log, (std::vector<std::string>{"b 2.000000", "a 2.000000"}));
}

TEST_F(MissingDetectorTest, HandlersChangingTheListDuringAnEvent) {
  Recorder a(log, "a");
  Recorder b(log, "b");
  Recorder c(log, "c");
  detector.Register(&a);
  detector.Register(&b);
  // a adds c, which is called in the same pass; b removes itself, so the one after it misses
  // this event.
  a.onCall = [&] {
    detector.Register(&c);
    a.onCall = nullptr;
  };
  // The list is [a, b, c] when b, at index 1, is called. Removing b moves c from index 2 to index
  // 1, which the pass has already left.
  b.onCall = [&] { detector.UnRegister(&b); };
  TickAt(kNow.Ticks);
  TickAt(kNow.Ticks + 3 * DateTime::TicksPerSecond);
  EXPECT_EQ(log, (std::vector<std::string>{"a 3.000000", "b 3.000000"}));
  log.clear();
  TickAt(kNow.Ticks + 6 * DateTime::TicksPerSecond);
  EXPECT_EQ(log, (std::vector<std::string>{"a 3.000000", "c 3.000000"}));
}

TEST_F(MissingDetectorTest, AHandlerDestroyedWithoutUnRegisterIsNeverCalled) {
  Recorder a(log, "a");
  detector.Register(&a);
  {
    // Registered twice, so its destruction has to remove both entries; one left behind would be a
    // dangling pointer at the 4 s tick.
    auto gone = std::make_unique<Recorder>(log, "gone");
    detector.Register(gone.get());
    detector.Register(gone.get());
    // One destroyed while the event is delivered is not called later in that pass either.
    auto during = std::make_unique<Recorder>(log, "during");
    a.onCall = [&] { during.reset(); };
    detector.Register(during.get());
    TickAt(kNow.Ticks);
    TickAt(kNow.Ticks + 2 * DateTime::TicksPerSecond);
    EXPECT_EQ(log, (std::vector<std::string>{"a 2.000000", "gone 2.000000", "gone 2.000000"}));
    a.onCall = nullptr;
  }
  log.clear();
  TickAt(kNow.Ticks + 4 * DateTime::TicksPerSecond);
  EXPECT_EQ(log, std::vector<std::string>{"a 2.000000"});
  // A handler that outlives its detector does not reach back into it.
  auto detector2 = std::make_unique<MissingDetector>(store, ticks, 10, [this] { return now; });
  Recorder survivor(log, "survivor");
  detector2->Register(&survivor);
  // survivor is destroyed at the end of the test, after its detector, so its destructor has to
  // cope with a detector that is already gone.
  detector2.reset();
}

}  // namespace
