#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "framework/pool/pool.h"

namespace Template::Samples::Pools {

// A pooled scene object: hidden while stored, shown when handed out.
class PoolObjectMono final : public engine::Behaviour,
                             public Template::Scripts::Pools::IPoolObject {
 public:
  void OnEnterPool() override;
  void OnExitPool() override;
};

// Each release of the space key takes an object from the pool (a copy of the template when the
// pool is empty) and puts it back 2 seconds of game time later.
class PoolController final : public engine::Behaviour {
 public:
  engine::Ref<PoolObjectMono> _template;

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  engine::Routine ReturnLater(engine::Ref<PoolObjectMono> obj);
};

}  // namespace Template::Samples::Pools
