#pragma once

#include <cstdint>

#include "services/time/missing_handler.h"

namespace Template::Scripts::Bonus {

// The balances the offline bonus increases; the integrating code supplies them.
class ISavableOfflineData {
 public:
  virtual ~ISavableOfflineData() = default;
  virtual std::uint64_t Gold() const = 0;
  virtual void SetGold(std::uint64_t value) = 0;
  virtual std::uint64_t Diamond() const = 0;
  virtual void SetDiamond(std::uint64_t value) = 0;
  virtual std::uint64_t Score() const = 0;
  virtual void SetScore(std::uint64_t value) = 0;
};

class IOfflineBonusUpdater {
 public:
  virtual ~IOfflineBonusUpdater() = default;
  virtual void OnIncreaseGold(std::uint64_t amount) = 0;
  virtual void OnIncreaseDiamond(std::uint64_t amount) = 0;
  virtual void OnIncreaseScore(std::uint64_t amount) = 0;
};

// Amounts per second of absence.
struct OfflineBonusConfig {
  std::uint64_t GoldPerMissingSeconds = 0;
  std::uint64_t DiamondPerMissingSeconds = 0;
  std::uint64_t ScorePerMissingSeconds = 0;
};

// Turns time away into gold, diamonds and score.
class OfflineBonusService final : public TimeServices::IMissingHandler {
 public:
  OfflineBonusService(OfflineBonusConfig config, ISavableOfflineData& savable)
      : _config(config), _savable(&savable) {}

  // Each increment is the float product of seconds and rate, rounded half to even and held to
  // the 32-bit range; a balance saturates at its largest value instead of wrapping around.
  void OnMissing(double secondMissing) override;

  // The increment one rate gives for an absence, as OnMissing adds it.
  static std::int32_t Increment(float seconds, std::uint64_t rate);

 private:
  OfflineBonusConfig _config;
  ISavableOfflineData* _savable;
};

}  // namespace Template::Scripts::Bonus
