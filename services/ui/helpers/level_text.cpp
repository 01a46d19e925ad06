/*
 * Writes the scene progression's finished total as the label, with no 1 added; without a text
 * component nothing is written.
 */
#include "services/ui/helpers/level_text.h"

#include <string>

#include "services/levels/scene_progression.h"

namespace Template::Scripts::UI::Helpers {

void LevelText::OnSyncStart() {
  const std::string number = std::to_string(Levels::SceneProgression::TotalFinishedScenes());
  if (_text) _text->SetText(_usePrefix ? "LEVEL " + number : number);
}

}  // namespace Template::Scripts::UI::Helpers
