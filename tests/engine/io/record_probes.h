#pragma once

#include <vector>

#include "engine/core/type_registry.h"
#include "tests/engine/core/probes.h"

// Record fields for scene-file tests and the fuzzer: every kind of reference inside a record,
// a list of records, and a record holding a list of records.
namespace records {

struct Grip {
  engine::Ref<engine::Node> hand;
  bool used = false;
  engine::Vec3 offset{0.0f, 1.0f, 0.0f};
  engine::Ref<test::Probe> probe;
};
struct Rig {
  engine::Ref<engine::SceneObject> root;
  std::vector<Grip> grips;
};

class Gripper : public engine::Component {
 public:
  std::vector<Grip> grips;
  Rig rig;
  engine::SceneEvent onUse;
  engine::Ref<engine::SceneObject> self;
};

}  // namespace records

ENGINE_RECORD_FIELD(records::Grip, .Field("hand", &records::Grip::hand)
                                       .Field("used", &records::Grip::used)
                                       .Field("offset", &records::Grip::offset)
                                       .Field("probe", &records::Grip::probe))
ENGINE_RECORD_FIELD(records::Rig,
                    .Field("root", &records::Rig::root).Field("grips", &records::Rig::grips))

namespace records {

// Registers Probe, Marker and Gripper.
inline void RegisterRecordProbes() {
  test::RegisterProbes();
  engine::TypeRegistry::Instance()
      .Register<Gripper>("Gripper")
      .Field("grips", &Gripper::grips)
      .Field("rig", &Gripper::rig)
      .Field("onUse", &Gripper::onUse)
      .Field("self", &Gripper::self);
}

}  // namespace records
