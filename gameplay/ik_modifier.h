#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ik/biped_ik.h"

namespace Project::Scripts {

// Raises the biped IK master weight toward a target over a number of frames, so that the IK pose
// takes over from the animation gradually.
class IkModifier : public engine::Behaviour {
 public:
  // Starts the ramp unless the target is 0 (leave the weight alone) or the ramp has no length.
  void ChangeIkWeight();

  float _targetIkWeight = 0.0f;
  float _seconds = 0.0f;  // ramp length at 60 frames per second; must be above 0
  engine::Ref<engine::BipedIK> _ik;

 protected:
  void Start() override;

 private:
  engine::Routine WeightChanger();
};

}  // namespace Project::Scripts
