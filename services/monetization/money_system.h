#pragma once

#include "engine/core/component.h"

namespace Template::Scripts::Monetization {

// The player's money: one non-negative amount, mirrored into the preferences on every change.
class MoneySystem : public engine::Behaviour {
 public:
  static constexpr const char* PlayerMoneyPrefsId = "PlayerMoney";

  int PlayerMoney() const { return _playerMoney; }
  // Clamps to at least 0 and stores at once.
  void SetPlayerMoney(int value);

  bool IsPurchasable(int price) const { return _playerMoney >= price; }
  // Adds a positive amount; a sum beyond the 32-bit range stays at the largest amount.
  bool Add(int money);
  // Pays the amount if the player has it.
  bool Decrement(int money);

 protected:
  // Taken as stored, without the clamp: the next change clamps.
  void Awake() override;

 private:
  int _playerMoney = 0;
};

}  // namespace Template::Scripts::Monetization
