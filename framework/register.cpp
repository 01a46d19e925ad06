/*
 * Makes the framework's component types known to the engine by name and hooks injection checking
 * into scene validation, all within one static initialiser.
 */
#include "framework/register.h"

#include "engine/core/type_registry.h"
#include "engine/io/scene_loader.h"
#include "framework/di/mono_di.h"
#include "framework/di/validation.h"
#include "framework/pool/pool_sample.h"
#include "framework/runtime/wait_system.h"
#include "framework/time/time_service.h"

namespace framework {

void RegisterFrameworkTypes() {
  // The lambda runs on the first call only, and the language makes concurrent first calls wait for
  // it, so nothing is registered twice.
  static const bool done = [] {
    using namespace Template::Scripts;
    auto& registry = engine::TypeRegistry::Instance();
    // Injection messages print these names, falling back to the demangled C++ name for a type
    // without an entry.
    registry.RegisterAbstract<DI::InjectedMono>("InjectedMono");
    registry.RegisterAbstract<DI::SingleMono>("SingleMono").Inherit<DI::InjectedMono>();
    registry.Register<DI::MonoDI>("MonoDI");
    registry.Register<Runtime::WaitSystem>("WaitSystem");
    registry.Register<TimeServices::TimeServiceMono>("TimeServiceMono");
    registry.Register<Template::Samples::Pools::PoolObjectMono>("PoolObjectMono");
    registry.Register<Template::Samples::Pools::PoolController>("PoolController")
        .Field("_template", &Template::Samples::Pools::PoolController::_template);
    engine::SceneLoader::AddValidationHook(&DI::ValidateInjection);
    return true;
  }();
  (void)done;
}

}  // namespace framework
