/*
 * Reads the balance at start, so later changes do not show; the money system is required, the text
 * optional.
 */
#include "services/ui/helpers/money_text.h"

#include <string>

#include "services/utils/require.h"

namespace Template::Scripts::UI::Helpers {

void MoneyText::OnSyncStart() {
  const int money = Utils::Require(_money, "MoneyText: the MoneySystem").PlayerMoney();
  if (_text) _text->SetText(std::to_string(money));
}

}  // namespace Template::Scripts::UI::Helpers
