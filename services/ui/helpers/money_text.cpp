#include "services/ui/helpers/money_text.h"

#include <string>

namespace Template::Scripts::UI::Helpers {

void MoneyText::OnSyncStart() {
  if (_text) _text->SetText(std::to_string(_money->PlayerMoney()));
}

}  // namespace Template::Scripts::UI::Helpers
