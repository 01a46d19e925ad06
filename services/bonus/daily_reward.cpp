/*
 * Picks the configured rewards whose Day equals the detector's current day, in configuration
 * order; several may match, or none.
 */
#include "services/bonus/daily_reward.h"

namespace Template::Scripts::Bonus {

std::vector<DailyReward> DailyRewardService::GetRewards(TimeServices::DateTime now) {
  const int day = _detector.GetCurrentDay(now);
  std::vector<DailyReward> rewards;
  for (const DailyReward& reward : _config.Rewards) {
    if (reward.Day == day) rewards.push_back(reward);
  }
  return rewards;
}

}  // namespace Template::Scripts::Bonus
