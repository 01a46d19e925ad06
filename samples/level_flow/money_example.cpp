#include "samples/level_flow/money_example.h"

#include <string>

namespace Template::Samples::Monetization {

void MoneyExample::OnIncrepemtnWith10() {
  if (!_moneySystem) return;
  // Add saturates where a plain sum would wrap past the largest amount.
  _moneySystem->Add(10);
}

void MoneyExample::OnDecrementWith20() {
  if (!_moneySystem) return;
  if (_moneySystem->PlayerMoney() >= 20)
    _moneySystem->SetPlayerMoney(_moneySystem->PlayerMoney() - 20);
}

void MoneyExample::Update() {
  if (!_moneySystem) return;
  const int balance = _moneySystem->PlayerMoney();
  if (MoneyText) MoneyText->SetText(std::to_string(balance));
  if (Decrement) Decrement->SetInteractable(balance >= 20);
}

}  // namespace Template::Samples::Monetization
