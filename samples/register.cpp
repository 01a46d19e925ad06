/*
 * Enters the sample components in the engine's type registry under string names, together with
 * their base types, fields and actions. All the work happens in the initialiser of one static
 * local, so it runs on the first call only. Service types go in ahead of the samples, and a
 * validation hook for the rounding effects is added to the scene loader along the way.
 */
#include "samples/register.h"

#include "engine/core/type_registry.h"
#include "engine/io/scene_loader.h"
#include "samples/di/di_sample.h"
#include "samples/effects/round_mesh.h"
#include "samples/level_flow/example.h"
#include "samples/level_flow/money_example.h"
#include "samples/pools/pool_sample_view.h"
#include "samples/signals/signal_sample.h"
#include "samples/utils/basic_camera_controller.h"
#include "samples/utils/placeholders.h"
#include "services/register.h"

namespace samples {

void RegisterSampleTypes() {
  // The language initialises a local static once, even if several threads arrive together, so a
  // repeated call registers nothing again. The lambda returns a value only because the static
  // needs one.
  static const bool registered = [] {
    services::RegisterServiceTypes();
    auto& r = engine::TypeRegistry::Instance();
    using Template::Scripts::DI::InjectedMono;
    using Template::Scripts::DI::SingleMono;

    using Project::Scripts::Example;
    // The strings are separate from the C++ names: renaming a member leaves the registered name as
    // it was, and editing a string changes it without touching the class.
    r.Register<Example>("Example")
        .Inherit<InjectedMono>()
        .Field("_text", &Example::_text)
        .Action("OnWin", &Example::OnWin)
        .Action("OnFail", &Example::OnFail);

    using Template::Samples::Monetization::MoneyExample;
    r.Register<MoneyExample>("MoneyExample")
        .Inherit<InjectedMono>()
        .Field("MoneyText", &MoneyExample::MoneyText)
        .Field("Decrement", &MoneyExample::Decrement)
        .Action("OnIncrepemtnWith10", &MoneyExample::OnIncrepemtnWith10)
        .Action("OnDecrementWith20", &MoneyExample::OnDecrementWith20);

    namespace di = Template::Samples::DI;
    // InputSystem derives straight from engine::Behaviour, so unlike the classes after it, it
    // names no injection base.
    r.Register<di::InputSystem>("InputSystem");
    r.Register<di::PlayerController>("PlayerController").Inherit<InjectedMono>();
    r.Register<di::PlayerSingle>("PlayerSingle")
        .Inherit<SingleMono>()
        .Action("MoveUp", &di::PlayerSingle::MoveUp)
        .Action("MoveDown", &di::PlayerSingle::MoveDown)
        .Action("MoveLeft", &di::PlayerSingle::MoveLeft)
        .Action("MoveRight", &di::PlayerSingle::MoveRight);
    r.Register<di::PlayerMoveController>("PlayerMoveController").Inherit<InjectedMono>();
    r.Register<di::GetRigidbody>("GetRigidbody").Inherit<InjectedMono>();

    namespace signals = Template::Samples::Signals;
    r.Register<signals::InputSignalSystem>("InputSignalSystem").Inherit<InjectedMono>();
    r.Register<signals::PlayerSignalController>("PlayerSignalController").Inherit<InjectedMono>();

    using Template::Samples::Pools::PoolSampleView;
    r.Register<PoolSampleView>("PoolSampleView")
        .Field("_text", &PoolSampleView::_text)
        .Field("Spacing", &PoolSampleView::Spacing);

    namespace fx = Template::Effects::Shaders;
    // Center, Material and Power are declared in RoundMeshBase, but each driver lists them itself
    // because the base has no entry here. A new shared field therefore has to be added to both
    // lists.
    r.Register<fx::RoundMesh>("RoundMesh")
        .Field("Center", &fx::RoundMesh::Center)
        .Field("Material", &fx::RoundMesh::Material)
        .Field("Power", &fx::RoundMesh::Power)
        .Field("Direction", &fx::RoundMesh::Direction);
    r.Register<fx::RoundMeshV2>("RoundMeshV2")
        .Field("Center", &fx::RoundMeshV2::Center)
        .Field("Material", &fx::RoundMeshV2::Material)
        .Field("Power", &fx::RoundMeshV2::Power)
        .Field("Offset", &fx::RoundMeshV2::Offset);
    // Sits inside the guarded initialiser, so repeated calls do not add the hook again.
    engine::SceneLoader::AddValidationHook(&fx::ValidateRoundMeshes);

    namespace utils = Template::Scripts::Utils;
    r.Register<utils::BasicCameraController>("BasicCameraController")
        .Field("Speed", &utils::BasicCameraController::Speed);
    // This one lives in Project::Utils, so the alias used by its neighbours does not reach it.
    r.Register<Project::Utils::CaptureScreenShot>("CaptureScreenShot");
    r.Register<utils::ClearPreferencesSystem>("ClearPreferencesSystem");
    r.Register<utils::RestartSceneUtilSystem>("RestartSceneUtilSystem");
    return true;
  }();
  (void)registered;
}

}  // namespace samples
