/*
 * Fills the engine's type registry with the gameplay components, tying the names used in scene
 * files to C++ classes, their bases, settable fields and callable methods. Engine, service and
 * control types are registered ahead of the gameplay ones, and the level check is hooked into the
 * scene loader last. All of it runs inside a single one-time initializer.
 */
#include "gameplay/register.h"

#include "engine/anim/animator.h"
#include "engine/core/type_registry.h"
#include "engine/ik/biped_ik.h"
#include "engine/io/scene_loader.h"
#include "engine/physics/colliders.h"
#include "engine/render/render_types.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui_types.h"
#include "framework/di/injected_mono.h"
#include "gameplay/area_hit.h"
#include "gameplay/ball_controller.h"
#include "gameplay/enemy.h"
#include "gameplay/handle_look.h"
#include "gameplay/level_guides.h"
#include "gameplay/level_validation.h"
#include "gameplay/line_marker.h"
#include "gameplay/outcome_show.h"
#include "gameplay/player.h"
#include "gameplay/prediction.h"
#include "gameplay/ragdoll_controller.h"
#include "gameplay/register_control.h"
#include "gameplay/state_controller.h"
#include "services/register.h"

namespace Project::Scripts {

void RegisterGameplayTypes() {
  // A function-local static is initialized on the first call only, so later calls skip the whole
  // lambda. The bool exists just to give that initialization something to hold.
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

    using Template::Scripts::DI::InjectedMono;
    using Template::Scripts::DI::SingleMono;
    auto& r = engine::TypeRegistry::Instance();

    // Each string is separate from the member it points to: a member can be renamed in C++ as long
    // as its string stays. Fields left out are filled at run time, such as _ballControllers, which
    // sync start collects, and _wait, which is injected. Both times default to 0, so a level has
    // to set them to get any delay.
    r.Register<StateController>("StateController")
        .Inherit<SingleMono>()
        .Field("CatchBall", &StateController::CatchBall)
        .Field("MainCharacterAnimation", &StateController::MainCharacterAnimation)
        .Field("RagdollController", &StateController::RagdollController)
        .Field("Director", &StateController::Director)
        .Field("Appear", &StateController::Appear)
        .Field("_timeToFinish", &StateController::_timeToFinish)
        .Field("_waitBeforeThrow", &StateController::_waitBeforeThrow)
        .Action("KillAllStates", &StateController::KillAllStates);

    r.Register<AreaHit>("AreaHit").Inherit<InjectedMono>();

    r.Register<Enemy>("Enemy")
        .Inherit<InjectedMono>()
        .Field("AreaHit", &Enemy::AreaHit)
        .Field("Ball", &Enemy::Ball)
        .Field("DurationOfBall", &Enemy::DurationOfBall)
        .Field("TrajectoryXRandom", &Enemy::TrajectoryXRandom)
        .Field("TrajectoryYRandom", &Enemy::TrajectoryYRandom)
        .Action("KillTween", &Enemy::KillTween)
        .Action("KillAllStates", &Enemy::KillAllStates);

    // _predictionScale starts at 0 but must be above 0, so the scene has to supply it. The sphere
    // list and the crossing flags are run-time state and stay unregistered.
    r.Register<Prediction>("Prediction")
        .Inherit<InjectedMono>()
        .Field("_defaultPrediction", &Prediction::_defaultPrediction)
        .Field("_greenPrediction", &Prediction::_greenPrediction)
        .Field("_predictionScale", &Prediction::_predictionScale);
    // Nothing to set from a scene: its one field is a Get that looks up the collider by itself.
    r.Register<PredictionObject>("PredictionObject").Inherit<InjectedMono>();

    r.Register<BallController>("BallController")
        .Inherit<InjectedMono>()
        .Field("_enemy", &BallController::_enemy)
        .Field("_beatOffForce", &BallController::_beatOffForce);

    r.Register<Player>("Player")
        .Inherit<InjectedMono>()
        .Field("Hands", &Player::Hands)
        .Action("EnterSlowMo", &Player::EnterSlowMo);

    // Unlike its neighbours, this entry names no base through Inherit.
    r.Register<HandleLook>("HandleLook")
        .Field("_hand", &HandleLook::_hand)
        .Field("_line", &HandleLook::_line)
        .Field("_slack", &HandleLook::_slack)
        .Field("_lineWidth", &HandleLook::_lineWidth);

    r.Register<LineMarker>("LineMarker")
        .Inherit<InjectedMono>()
        .Field("_rings", &LineMarker::_rings)
        .Field("_count", &LineMarker::_count)
        .Field("_color", &LineMarker::_color)
        .Field("_greenColor", &LineMarker::_greenColor);

    r.Register<OutcomeShow>("OutcomeShow")
        .Inherit<InjectedMono>()
        .Field("_caught", &OutcomeShow::_caught)
        .Field("_missed", &OutcomeShow::_missed)
        .Field("_textSeconds", &OutcomeShow::_textSeconds)
        .Field("_sparkColor", &OutcomeShow::_sparkColor)
        .Field("_flashColor", &OutcomeShow::_flashColor);

    r.Register<FreezeTutorial>("FreezeTutorial")
        .Inherit<InjectedMono>()
        .Field("_tutorial", &FreezeTutorial::_tutorial)
        .Field("_handle", &FreezeTutorial::_handle);

    // Being inside the one-time initializer also keeps the hook from being added again on a second
    // call.
    engine::SceneLoader::AddValidationHook(&ValidateLevel);
    return true;
  }();
  (void)registered;
}

}  // namespace Project::Scripts
