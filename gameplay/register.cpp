#include "gameplay/register.h"

#include "engine/anim/animator.h"
#include "engine/core/type_registry.h"
#include "engine/ik/biped_ik.h"
#include "engine/physics/colliders.h"
#include "engine/render/render_types.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui_types.h"
#include "gameplay/register_control.h"
#include "services/register.h"

namespace Project::Scripts {

void RegisterGameplayTypes() {
  static const bool registered = [] {
    // The engine types gameplay fields name come first, so scene tests need only this call.
    engine::RegisterPhysicsTypes();
    engine::RegisterTweenTypes();
    engine::RegisterAnimTypes();
    engine::RegisterIkTypes();
    engine::RegisterRenderTypes();
    engine::RegisterUiTypes();
    services::RegisterServiceTypes();
    RegisterGameplayControlTypes();
    return true;
  }();
  (void)registered;
}

}  // namespace Project::Scripts
