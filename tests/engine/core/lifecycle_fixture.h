#pragma once

#include "tests/engine/core/probes.h"
#include "tests/support/scene_fixture.h"

namespace test {

// A scene test with the probes registered and an empty journal; the lifecycle, destruction,
// scene manager and frame loop tests share it, so their cases stay under one suite name.
class LifecycleFixture : public SceneFixture {
 protected:
  LifecycleFixture() {
    RegisterProbes();
    Journal().clear();
  }
};

}  // namespace test
