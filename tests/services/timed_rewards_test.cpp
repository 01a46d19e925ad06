// Daily rewards by day number and the offline bonus.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "savable/savable_api.h"
#include "services/bonus/daily_reward.h"
#include "services/bonus/offline_bonus.h"
#include "services/time/daily_detector.h"

namespace {

namespace sv = Template::Scripts::Savable;
using Template::Scripts::Bonus::DailyReward;
using Template::Scripts::Bonus::DailyRewardConfig;
using Template::Scripts::Bonus::DailyRewardService;
using Template::Scripts::Bonus::OfflineBonusConfig;
using Template::Scripts::Bonus::OfflineBonusService;
using Template::Scripts::TimeServices::DailyDetector;
using Template::Scripts::TimeServices::DateTime;

// The store's file, kept in memory.
class NoFile final : public sv::IFileInterface {
 public:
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

TEST_F(TimedRewardsTest, DayNumbersRoundHalvesToEven) {
  const struct {
    std::int64_t hoursBefore;
    int day;
  } cases[] = {{0, 0},  {12, 0},  {13, 1},   {36, 2},        {60, 2},
               {84, 4}, {-12, 0}, {-36, -2}, {24 * 400, 400}};
  for (const auto& c : cases) {
    store.SaveLong(1, kNow.Ticks - c.hoursBefore * kHour);
    EXPECT_EQ(DailyDetector(store, 1).GetCurrentDay(kNow), c.day) << c.hoursBefore;
  }
}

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
  DailyRewardService service(store, 5, DailyRewardConfig{{day0, day2a, {1, 5, 5, 5}, day2b}});

  // No reference yet: day 0, and now becomes the reference.
  EXPECT_EQ(service.GetRewards(kNow), std::vector<DailyReward>{day0});
  EXPECT_EQ(store.GetLong(5), kNow.Ticks);

  const DateTime later{kNow.Ticks + 48 * kHour};
  EXPECT_EQ(service.GetRewards(later), (std::vector<DailyReward>{day2a, day2b}));
  EXPECT_TRUE(service.GetRewards(DateTime{kNow.Ticks + 72 * kHour}).empty());

  service.GotReward(later);
  EXPECT_EQ(service.GetRewards(later), std::vector<DailyReward>{day0});
}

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
    EXPECT_EQ(balances.reads, 3);
    EXPECT_EQ(balances.writes, 3);
  }
}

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
  OfflineBonusService(OfflineBonusConfig{0, 0, 10}, balances).OnMissing(5.0);
  EXPECT_EQ(balances.score, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
