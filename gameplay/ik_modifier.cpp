#include "gameplay/ik_modifier.h"

#include "engine/core/log.h"

namespace Project::Scripts {

void IkModifier::Start() {
  _ik = GetComponent<engine::BipedIK>();
}

void IkModifier::ChangeIkWeight() {
  if (_targetIkWeight == 0.0f) return;
  // A ramp of no length would divide by zero; validation warns about it in the scene file.
  if (!(_seconds > 0.0f)) return;
  if (!_ik) _ik = GetComponent<engine::BipedIK>();  // called before its first frame
  if (!_ik) {
    engine::Log::Error("IkModifier '" + sceneObject().Path() + "': no BipedIK on it");
    return;
  }
  StartRoutine(WeightChanger());
}

engine::Routine IkModifier::WeightChanger() {
  if (!_ik) co_return;
  const float step = (_targetIkWeight - _ik->IKPositionWeight) / (_seconds * 60.0f);
  while (_ik && _ik->IKPositionWeight < _targetIkWeight) {
    _ik->IKPositionWeight += step;
    co_await engine::NextFrame{};
  }
}

}  // namespace Project::Scripts
