#pragma once

#include <cstdint>
#include <vector>

#include "savable/savable_api.h"
#include "services/time/daily_detector.h"

namespace Template::Scripts::Bonus {

struct DailyReward {
  int Day = 0;
  std::uint64_t Gold = 0;
  std::uint64_t Diamonds = 0;
  std::uint64_t Score = 0;
  friend bool operator==(const DailyReward&, const DailyReward&) = default;
};

struct DailyRewardConfig {
  std::vector<DailyReward> Rewards;
};

// Picks the configured rewards for the number of days since the last collected reward. It pays
// nothing itself: the caller credits what GetRewards returns, then calls GotReward.
class DailyRewardService {
 public:
  DailyRewardService(Savable::SavableAPI& savable, std::uint16_t saveId, DailyRewardConfig config)
      : _detector(savable, saveId), _config(std::move(config)) {}

  std::vector<DailyReward> GetRewards(TimeServices::DateTime now);
  void GotReward(TimeServices::DateTime now) { _detector.SetCurrentDay(now); }

 private:
  TimeServices::DailyDetector _detector;
  DailyRewardConfig _config;
};

}  // namespace Template::Scripts::Bonus
