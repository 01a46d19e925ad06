#include "services/monetization/money_system.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/platform/preferences.h"

namespace Template::Scripts::Monetization {

namespace {
// Sums and differences are taken in 64 bits and saturate to the 32-bit range, so no amount the
// store can hold makes the money wrap around.
int Saturated(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}
}  // namespace

void MoneySystem::Awake() {
  _playerMoney = engine::Preferences::GetInt(PlayerMoneyPrefsId, 0);
}

void MoneySystem::SetPlayerMoney(int value) {
  _playerMoney = std::max(value, 0);
  engine::Preferences::SetInt(PlayerMoneyPrefsId, _playerMoney);
}

bool MoneySystem::Add(int money) {
  if (money < 1) return false;
  SetPlayerMoney(Saturated(std::int64_t{_playerMoney} + money));
  return true;
}

bool MoneySystem::Decrement(int money) {
  if (_playerMoney < money) return false;
  SetPlayerMoney(Saturated(std::int64_t{_playerMoney} - money));
  return true;
}

}  // namespace Template::Scripts::Monetization
