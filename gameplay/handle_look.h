#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/render/mesh_renderer.h"

namespace Project::Scripts {

// How a drag handle looks: it grows while the finger holds it, and once the hand can no longer
// follow it (the arm is straight and the handle went on), a faint line runs from the hand to it,
// so the player sees that the hand stopped where the arm ends. The line is an object of the
// prefab, only moved and shown here.
class HandleLook : public engine::Behaviour {
 public:
  // The handle's size while held, against its size at rest.
  static constexpr float kGrabbedScale = 1.35f;

  void SetGrabbed(bool grabbed);
  bool grabbed() const { return _grabbed; }
  // Whether the hand lags behind the handle by more than `_slack` (the line is shown).
  bool handLeftBehind() const { return _leftBehind; }

  engine::Ref<engine::Node> _hand;         // the hand this handle's target pulls
  engine::Ref<engine::SceneObject> _line;  // a unit cylinder along its Y axis, hidden at rest
  float _slack = 0.08f;                    // world units the hand may lag before the line shows
  float _lineWidth = 0.035f;               // world units

 protected:
  void Awake() override;
  void LateUpdate() override;
  void OnDisable() override;

 private:
  void PlaceLine();

  bool _grabbed = false;
  bool _leftBehind = false;
  engine::Vec3 _restScale{1.0f};
  engine::Color _restColor{1.0f};
};

}  // namespace Project::Scripts
