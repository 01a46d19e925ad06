#include "gameplay/camera_handler.h"

namespace Template::Scripts::DI::Utils {

void CameraHandler::OnSyncStart() {}
void CameraHandler::ObtainAllPathPoints() {}
void CameraHandler::TriggerFinishAnimation(OnTriggerFinishAnimation) {}

}  // namespace Template::Scripts::DI::Utils
