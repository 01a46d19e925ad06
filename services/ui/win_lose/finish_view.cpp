#include "services/ui/win_lose/finish_view.h"

#include "services/utils/string_utils.h"

namespace Template::Scripts::UI::WinLose {

void FinishView::OnSyncStart() {
  if (_view) _view->SetActive(false);
}

void FinishView::Show(bool showEarn, int amountEarn) {
  if (_view) _view->SetActive(true);
  if (_earn) _earn->SetActive(showEarn);
  if (_earnText) _earnText->SetText(Utils::StringUtils::ToKMB(amountEarn));
}

}  // namespace Template::Scripts::UI::WinLose
