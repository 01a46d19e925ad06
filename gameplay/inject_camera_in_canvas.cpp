#include "gameplay/inject_camera_in_canvas.h"

#include "engine/core/log.h"

namespace Template::Scripts::DI::Utils {

void InjectCameraInCanvas::OnSyncStart() {
  // Logged rather than thrown: an exception here would stop the start of the whole scene.
  if (!_canvas || !_cameraHandler) {
    engine::Log::Error("InjectCameraInCanvas '" + sceneObject().Path() + "': " +
                       (_canvas ? "no CameraHandler in the scene" : "no Canvas on its object"));
    return;
  }
  if (!_cameraHandler->_camera) {
    engine::Log::Error("InjectCameraInCanvas '" + sceneObject().Path() +
                       "': the camera handler has no camera yet (no main camera, or it starts "
                       "after this canvas)");
  }
  _canvas->worldCamera = _cameraHandler->_camera;
}

}  // namespace Template::Scripts::DI::Utils
