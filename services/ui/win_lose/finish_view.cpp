#include "services/ui/win_lose/finish_view.h"

#include "engine/core/log.h"
#include "services/utils/require.h"
#include "services/utils/string_utils.h"

namespace Template::Scripts::UI::WinLose {

void FinishView::OnSyncStart() {
  // Logged rather than thrown: an exception here would stop the start of the whole scene.
  if (!_view) {
    engine::Log::Error("FinishView '" + sceneObject().Path() + "': its _view is missing");
    return;
  }
  _view->SetActive(false);
}

void FinishView::Show(bool showEarn, int amountEarn) {
  Utils::Require(_view, "FinishView: its _view").SetActive(true);
  if (_earn) _earn->SetActive(showEarn);
  if (_earnText) _earnText->SetText(Utils::StringUtils::ToKMB(amountEarn));
}

}  // namespace Template::Scripts::UI::WinLose
