#pragma once

#include "engine/ui/canvas.h"
#include "framework/di/injected_mono.h"
#include "gameplay/camera_handler.h"

namespace Template::Scripts::DI::Utils {

// Gives the scene's main camera to the canvas on its object. The camera handler fills its camera
// in its own sync start, so it must come earlier in the start batch.
class InjectCameraInCanvas : public Template::Scripts::DI::InjectedMono {
 public:
  void OnSyncStart() override;

  In<CameraHandler> _cameraHandler{this};
  Get<engine::Canvas> _canvas{this};
};

}  // namespace Template::Scripts::DI::Utils
