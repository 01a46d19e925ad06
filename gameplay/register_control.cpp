/*
 * Registers the control, camera and hint components under their scene names and adds a validation
 * hook for two settings that would keep a feature from running. The framework types are registered
 * before the components that build on them. At validation time the hook searches the loaded scene
 * from its roots and adds a warning for each bad setting, without changing the scene. Registration
 * happens once, however often the function is called.
 */
#include "gameplay/register_control.h"

#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/type_registry.h"
#include "engine/io/scene_loader.h"
#include "framework/di/injected_mono.h"
#include "framework/register.h"
#include "gameplay/bezier_path.h"
#include "gameplay/camera_handler.h"
#include "gameplay/dragable_handler.h"
#include "gameplay/enable_scene_object_on_success_signal.h"
#include "gameplay/gameplay_view.h"
#include "gameplay/ik_modifier.h"
#include "gameplay/inject_camera_in_canvas.h"
#include "gameplay/movable_on_mouse.h"
#include "gameplay/ragdoll_controller.h"
#include "gameplay/scene_scripts.h"
#include "gameplay/trailer.h"

namespace Project::Scripts {

namespace {

// The same vector is passed for each root in turn, so the matches from all the trees gather in it,
// grouped in the order of the roots. The pointers are borrowed from the scene and are valid only
// as long as their components exist.
template <class T>
std::vector<T*> AllInScene(engine::Scene& scene) {
  std::vector<T*> out;
  for (engine::Node* root : scene.roots()) {
    root->sceneObject().GetComponentsInChildren(out, true);
  }
  return out;
}

// Settings that would divide by zero or read past an empty list are refused at run time; the
// designer hears about them here.
void ValidateControl(engine::Scene& scene, const std::string& file,
                     std::vector<std::string>& warnings) {
  for (IkModifier* ik : AllInScene<IkModifier>(scene)) {
    // Written as a negated comparison so that NaN is reported too, along with zero and negative
    // values; a plain <= 0 would let NaN through.
    if (!(ik->_seconds > 0.0f)) {
      warnings.push_back(file + ": " + ik->sceneObject().Path() +
                         ": IkModifier._seconds must be above 0 (the weight ramp will not run)");
    }
  }
  for (auto* camera : AllInScene<Template::Scripts::DI::Utils::CameraHandler>(scene)) {
    // The path points are the child nodes of the camera handler, so a node without children means
    // an empty path.
    if (camera->node().childCount() == 0) {
      warnings.push_back(file + ": " + camera->sceneObject().Path() +
                         ": CameraHandler has no path points (the finish flight will not run)");
    }
  }
}

}  // namespace

void RegisterGameplayControlTypes() {
  static const bool registered = [] {
    // Comes first because the entries below inherit from the framework's InjectedMono and
    // SingleMono.
    framework::RegisterFrameworkTypes();
    using Template::Scripts::DI::InjectedMono;
    using Template::Scripts::DI::SingleMono;
    using Template::Scripts::DI::Utils::CameraHandler;
    using Template::Scripts::DI::Utils::InjectCameraInCanvas;
    auto& r = engine::TypeRegistry::Instance();

    r.Register<CameraHandler>("CameraHandler").Inherit<SingleMono>();
    r.Register<InjectCameraInCanvas>("InjectCameraInCanvas").Inherit<InjectedMono>();

    r.Register<MovableOnMouse>("MovableOnMouse")
        .Inherit<InjectedMono>()
        .Field("_ikObject", &MovableOnMouse::_ikObject);
    r.Register<DragableHandler>("DragableHandler")
        .Inherit<InjectedMono>()
        .Field("PowerToDrag", &DragableHandler::PowerToDrag)
        .Action("EndDrag", &DragableHandler::EndDrag);
    r.Register<IkModifier>("IkModifier")
        .Field("_targetIkWeight", &IkModifier::_targetIkWeight)
        .Field("_seconds", &IkModifier::_seconds)
        .Action("ChangeIkWeight", &IkModifier::ChangeIkWeight);
    // No fields are listed: the animator and the IK component are looked up by the controller
    // itself, and the start pose is recorded at sync start. The actions take no arguments, which
    // is why EnableRagdoll and DisableRagdoll exist beside SetEnableRagdoll and its bool.
    r.Register<RagdollController>("RagdollController")
        .Inherit<InjectedMono>()
        .Action("EnableRagdoll", &RagdollController::EnableRagdoll)
        .Action("DisableRagdoll", &RagdollController::DisableRagdoll)
        .Action("SetFinishAnimation", &RagdollController::SetFinishAnimation);
    r.Register<EnableSceneObjectOnSuccessSignal>("EnableSceneObjectOnSuccessSignal")
        .Inherit<InjectedMono>()
        .Field("Event", &EnableSceneObjectOnSuccessSignal::Event)
        .Field("Delay", &EnableSceneObjectOnSuccessSignal::Delay)
        .Field("RandomDelay", &EnableSceneObjectOnSuccessSignal::RandomDelay)
        .Field("RandomDelayValue", &EnableSceneObjectOnSuccessSignal::RandomDelayValue);
    r.Register<BezierPath>("BezierPath")
        .Inherit<InjectedMono>()
        .Field("_t", &BezierPath::_t)
        .Field("ob", &BezierPath::ob)
        .Field("_showRead", &BezierPath::_showRead)
        .Field("_showReadBezierCurve", &BezierPath::_showReadBezierCurve);
    r.Register<Trailer>("Trailer").Inherit<SingleMono>().Field("_animator", &Trailer::_animator);
    r.Register<GameplayView>("GameplayView")
        .Inherit<InjectedMono>()
        .Field("_continueButton", &GameplayView::_continueButton)
        .Action("OnContinue", &GameplayView::OnContinue);

    // From here on the classes derive directly from engine::Behaviour, so they name no injected
    // base with Inherit.
    r.Register<ShowCursor>("ShowCursor").Field("_cursor", &ShowCursor::_cursor);
    // Its camera reference is not offered to scenes, because Awake fills it from the main camera.
    r.Register<ZeroPosition>("ZeroPosition");
    r.Register<RagDoll>("RagDoll")
        .Field("time", &RagDoll::time)
        .Field("counter", &RagDoll::counter);
    r.Register<poses>("poses").Field("pose", &poses::pose);

    // Kept inside the guarded block, so that a second call does not add the hook again and double
    // each warning.
    engine::SceneLoader::AddValidationHook(&ValidateControl);
    return true;
  }();
  (void)registered;
}

}  // namespace Project::Scripts
