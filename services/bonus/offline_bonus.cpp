/*
 * Converts an absence in seconds into increments and applies them to the three balances, one read
 * and one write for each.
 */
#include "services/bonus/offline_bonus.h"

#include <cmath>
#include <limits>

namespace Template::Scripts::Bonus {

namespace {
std::uint64_t SaturatingAdd(std::uint64_t balance, std::int32_t increment) {
  if (increment < 0) {
    // Widened before negating, because the smallest 32-bit integer has no positive counterpart in
    // 32 bits.
    const auto decrease = static_cast<std::uint64_t>(-static_cast<std::int64_t>(increment));
    return balance < decrease ? 0 : balance - decrease;
  }
  const auto add = static_cast<std::uint64_t>(increment);
  // Compares with the room left, since balance + add could already have wrapped.
  return balance > std::numeric_limits<std::uint64_t>::max() - add
             ? std::numeric_limits<std::uint64_t>::max()
             : balance + add;
}
}  // namespace

std::int32_t OfflineBonusService::Increment(float seconds, std::uint64_t rate) {
  const float product = seconds * static_cast<float>(rate);
  // An infinite time multiplied by a zero rate gives NaN, which has no integer value.
  if (std::isnan(product)) return 0;
  const float rounded = std::nearbyint(product);
  // The limits are tested before the cast, which is undefined for a float outside the integer's
  // range.
  if (rounded >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (rounded < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

void OfflineBonusService::OnMissing(double secondMissing) {
  // Written as a negation so that NaN is turned away along with negative times.
  if (!(secondMissing >= 0.0)) return;
  const float s = static_cast<float>(secondMissing);
  _savable->SetGold(SaturatingAdd(_savable->Gold(), Increment(s, _config.GoldPerMissingSeconds)));
  _savable->SetDiamond(
      SaturatingAdd(_savable->Diamond(), Increment(s, _config.DiamondPerMissingSeconds)));
  _savable->SetScore(
      SaturatingAdd(_savable->Score(), Increment(s, _config.ScorePerMissingSeconds)));
}

}  // namespace Template::Scripts::Bonus
