#pragma once

#include "engine/physics/colliders.h"
#include "engine/render/render_types.h"
#include "engine/ui/ui_types.h"
#include "framework/register.h"
#include "samples/register.h"
#include "tests/services/services_fixture.h"

namespace samples_test {

// A headless engine that knows every type the sample scenes use.
class SamplesFixture : public services_test::ServicesFixture {
 protected:
  SamplesFixture() {
    engine::RegisterPhysicsTypes();
    engine::RegisterRenderTypes();
    engine::RegisterUiTypes();
    framework::RegisterFrameworkTypes();
    samples::RegisterSampleTypes();
  }
};

}  // namespace samples_test
