/*
 * Runs the game: owns the active scene, the modules, the clock and the routines, and moves them
 * all forward one frame per Step. Scenes enter through AdoptScene, which registers and wakes their
 * components; after that Step sends starts, fixed steps, updates, routines, animation and drawing
 * in a fixed order. Destroy calls and scene requests made during a frame are only queued, and are
 * carried out at its end. Callbacks may add or destroy things at nearly any point, so the shared
 * lists are walked by index and get holes instead of shrinking under a loop.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <chrono>

#include "engine/core/log.h"

namespace engine {

namespace {

// The engine that Current returns. Each engine remembers the one before it and puts it back when
// destroyed, so nested engines must go in the reverse order of their creation.
Engine* g_current = nullptr;

class SteadyClock final : public IClock {
 public:
  // The steady clock does not jump when the system time is set. Its zero point is arbitrary, so
  // just the differences between readings mean something.
  double Now() override {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
};

std::string Describe(const Component& c, const char* what) {
  return std::string(what) + " of a component on '" + c.sceneObject().Path() + "'";
}

}  // namespace

Engine::Engine(EngineOptions options, std::shared_ptr<ISceneLoader> loader)
    : options_(std::move(options)),
      loader_(std::move(loader)),
      clock_(std::make_unique<SteadyClock>()),
      random_(options_.seeded ? options_.seed : std::random_device{}()),
      screenWidth_(options_.screenWidth),
      screenHeight_(options_.screenHeight),
      previous_(g_current) {
  g_current = this;
}

Engine::~Engine() {
  // The scene goes first, while modules and Current still work, because OnDisable and OnDestroy
  // may use both. The lists of plain module pointers are emptied before `modules_`, which owns the
  // modules.
  TearDownScene();
  for (auto& state : routines_) DestroyRoutineState(*state);
  routines_.clear();
  orderedModules_.clear();
  joiningModules_.clear();
  modules_.clear();
  g_current = previous_;
}

Engine& Engine::Current() {
  if (!g_current) throw std::logic_error("no engine is running");
  return *g_current;
}

Engine* Engine::TryCurrent() {
  return g_current;
}

void Engine::SetClock(std::unique_ptr<IClock> clock) {
  clock_ = std::move(clock);
  // Readings of two clocks cannot be subtracted, so the next frame takes the configured frame
  // length instead of a measured one.
  clockStarted_ = false;
}

void Engine::SetScreenSize(int width, int height) {
  screenWidth_ = width;
  screenHeight_ = height;
}

void Engine::AddModule(std::type_index type, std::unique_ptr<EngineModule> module) {
  joiningModules_.push_back(module.get());
  modules_.emplace(type, std::move(module));
  // Sorting a module in during a walk would upset the loop over the ordered list. It waits in
  // `joiningModules_` until the outermost walk ends.
  if (moduleWalks_ == 0) JoinModules();
}

void Engine::JoinModules() {
  orderedModules_.insert(orderedModules_.end(), joiningModules_.begin(), joiningModules_.end());
  joiningModules_.clear();
  // Stable, so modules with equal order run in the order they were added.
  std::stable_sort(
      orderedModules_.begin(), orderedModules_.end(),
      [](const EngineModule* a, const EngineModule* b) { return a->order() < b->order(); });
}

template <class F>
void Engine::ForEachModule(const char* where, F&& fn) {
  // A count, not a flag, because a module's callback may start another walk, and just the
  // outermost one may change the list.
  ++moduleWalks_;
  for (EngineModule* m : orderedModules_) Guard(where, [&] { fn(*m); });
  if (--moduleWalks_ == 0 && !joiningModules_.empty()) JoinModules();
}

void Engine::ReportException(const char* where, std::exception_ptr error) {
  Log::Exception(where, std::move(error));
}

// ---------------------------------------------------------------- scenes

void Engine::LoadFirstScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= sceneCount()) {
    throw std::out_of_range("scene build index " + std::to_string(buildIndex) +
                            " is outside the build list (" + std::to_string(sceneCount()) +
                            " scenes)");
  }
  if (!loader_) throw std::logic_error("the engine has no scene loader");
  AdoptScene(loader_->Load(options_.buildList[static_cast<std::size_t>(buildIndex)], buildIndex));
}

Scene& Engine::CreateEmptyScene(std::string name) {
  return AdoptScene(std::make_unique<Scene>(std::move(name), "", -1));
}

Scene& Engine::AdoptScene(std::unique_ptr<Scene> scene) {
  TearDownScene();
  activeScene_ = std::move(scene);
  // Set before registering and waking: ComponentAdded ignores scenes that are not live, so
  // components added by an Awake would otherwise be missed.
  activeScene_->live_ = true;
  // Register before waking: a component's Awake may look for its neighbours.
  const auto roots = activeScene_->roots_;
  for (auto& object : activeScene_->objects_) {
    for (auto& c : object->components_) RegisterBehaviour(*c);
  }
  // Goes over the copy of the root list, as an Awake may add or remove roots.
  for (Node* root : roots) WakeSubtree(root->sceneObject());
  return *activeScene_;
}

void Engine::RequestSceneLoad(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= sceneCount()) {
    throw std::out_of_range("LoadScene: build index " + std::to_string(buildIndex) +
                            " is outside the build list (" + std::to_string(sceneCount()) +
                            " scenes)");
  }
  // Just noted here; Step loads the scene at the end of the frame. A second request in the same
  // frame replaces the first.
  pendingLoad_ = buildIndex;
}

void Engine::TearDownScene() {
  if (!activeScene_) return;
  Scene& scene = *activeScene_;
  ForEachModule("scene unload", [&](EngineModule& m) { m.SceneUnloading(scene); });
  scene.live_ = false;
  // Every object dies: disable, then destroy callbacks, in hierarchy order.
  std::vector<SceneObject*> order;
  order.reserve(scene.objects_.size());
  // Children and roots are pushed in reverse, so they are popped in hierarchy order: roots A and
  // D, with B and C under A, give A, B, C, D.
  std::vector<Node*> stack(scene.roots_.rbegin(), scene.roots_.rend());
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    order.push_back(&n->sceneObject());
    for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back(*it);
  }
  // Index loops: a callback may add components to the dying objects.
  for (SceneObject* o : order) {
    // Marked before the callbacks run, so a Destroy on one of these returns at once and a new
    // routine on them is refused.
    o->destroyPending_ = true;
    for (auto& c : o->components_) c->destroyPending_ = true;
  }
  // The whole scene is disabled before the first OnDestroy, so no OnDestroy sees a neighbour that
  // has yet to get its OnDisable.
  for (SceneObject* o : order) {
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      // Set again for components that a callback added after the marking loop.
      c.destroyPending_ = true;
      if (c.enableCalled_) SendDisable(c);
    }
  }
  for (SceneObject* o : order) {
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      if (c.IsBehaviour()) StopAllRoutines(static_cast<Behaviour&>(c));
      // OnDestroy pairs with Awake: a component that was never awake does not get it.
      if (c.awoken_ && !c.destroyed_) {
        c.destroyed_ = true;
        Guard("OnDestroy", [&] { c.OnDestroy(); });
      }
    }
  }
  // These lists point into the scene, so they are emptied before it is freed.
  behaviours_.clear();
  pendingStart_.clear();
  destroyObjects_.clear();
  destroyComponents_.clear();
  activeScene_.reset();
}

void Engine::LoadRequestedScene() {
  const int index = pendingLoad_;
  // Cleared before loading, so a failed load is not tried again every frame, and a request made
  // while the new scene wakes is kept for the next frame.
  pendingLoad_ = -1;
  std::unique_ptr<Scene> next;
  try {
    next = loader_->Load(options_.buildList[static_cast<std::size_t>(index)], index);
  } catch (...) {
    // The old scene stays: a broken level file must not leave the player in an empty world.
    ReportException("loading a scene", std::current_exception());
    return;
  }
  AdoptScene(std::move(next));
}

// ---------------------------------------------------------------- lifecycle

void Engine::RegisterBehaviour(Component& c) {
  // Just behaviours get Start and the per-frame updates. Other components still get Awake,
  // OnEnable, OnDisable and OnDestroy.
  if (c.IsBehaviour()) {
    behaviours_.push_back(&c);
    pendingStart_.push_back(&c);
  }
}

void Engine::ComponentAdded(Component& c) {
  // Components of a scene that is not live yet are picked up by AdoptScene instead. On an inactive
  // object the component is registered now and woken by WakeSubtree later.
  if (!c.owner_ || !c.owner_->scene_->live()) return;
  RegisterBehaviour(c);
  if (c.owner_->activeInHierarchy() && !c.awoken_) Wake(c);
}

void Engine::Wake(Component& c) {
  // Set before the call, so activity changes made inside Awake do not wake the component a second
  // time.
  c.awoken_ = true;
  try {
    c.Awake();
  } catch (...) {
    ReportException(Describe(c, "Awake").c_str(), std::current_exception());
  }
  // Tested after Awake, which may have disabled the component, deactivated its object or already
  // caused OnEnable. An Awake that threw does not prevent OnEnable.
  if (c.enabled_ && c.owner_->activeInHierarchy() && !c.enableCalled_ && !c.destroyPending_) {
    SendEnable(c);
  }
}

void Engine::SendEnable(Component& c) {
  // Set before the call, so a component that disables itself inside OnEnable gets its OnDisable.
  c.enableCalled_ = true;
  try {
    c.OnEnable();
  } catch (...) {
    ReportException(Describe(c, "OnEnable").c_str(), std::current_exception());
  }
}

void Engine::SendDisable(Component& c) {
  c.enableCalled_ = false;
  try {
    c.OnDisable();
  } catch (...) {
    ReportException(Describe(c, "OnDisable").c_str(), std::current_exception());
  }
}

// Brings a subtree's callbacks in line with its current activity, in either direction: active
// objects are woken or enabled, inactive ones are disabled. The flags make it harmless to visit an
// object that is already up to date.
void Engine::WakeSubtree(SceneObject& object) {
  if (object.activeInHierarchy()) {
    // Index loops: an Awake may add components or children.
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
      Component& c = *object.components_[i];
      // An earlier component's callback may have switched the object off.
      if (!object.activeInHierarchy()) break;
      if (!c.awoken_) {
        Wake(c);
      } else if (c.enabled_ && !c.enableCalled_ && !c.destroyPending_) {
        SendEnable(c);
      }
    }
  } else {
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
      Component& c = *object.components_[i];
      if (c.enableCalled_) SendDisable(c);
      // Deactivating an object ends its routines for good. Disabling just the component, through
      // ComponentEnabledChanged, leaves them running.
      if (auto* mb = dynamic_cast<Behaviour*>(&c)) StopAllRoutines(*mb);
    }
  }
  for (std::size_t i = 0; i < object.node_.children().size(); ++i) {
    WakeSubtree(object.node_.children()[i]->sceneObject());
  }
}

void Engine::SubtreeDeactivated(SceneObject& object) {
  WakeSubtree(object);
}

void Engine::ComponentEnabledChanged(Component& c) {
  // A component that is not awake yet needs nothing here; Wake looks at its enabled flag when the
  // time comes.
  if (!c.owner_ || !c.owner_->scene_->live() || !c.awoken_) return;
  if (!c.owner_->activeInHierarchy()) return;
  if (c.enabled_ && !c.enableCalled_) {
    SendEnable(c);
  } else if (!c.enabled_ && c.enableCalled_) {
    SendDisable(c);
  }
}

void Engine::Destroy(SceneObject& object) {
  if (object.destroyPending_) return;
  object.destroyPending_ = true;
  // Queued until FinishDestructions, so the object stays usable for the rest of the frame. The
  // mark above keeps it from being queued twice.
  destroyObjects_.emplace_back(&object);
}

void Engine::Destroy(Component& component) {
  if (component.destroyPending_) return;
  component.destroyPending_ = true;
  destroyComponents_.emplace_back(&component);
}

// Runs the final callbacks and takes the component out of the engine's lists, but does not free
// it; the caller does that. OnDisable comes before OnDestroy, and `released_` makes a repeated
// call do nothing.
void Engine::DestroyComponentNow(Component& c) {
  if (c.released_) return;
  c.released_ = true;
  c.destroyPending_ = true;
  if (c.enableCalled_) SendDisable(c);
  if (auto* mb = dynamic_cast<Behaviour*>(&c)) StopAllRoutines(*mb);
  if (c.awoken_ && !c.destroyed_) {
    c.destroyed_ = true;
    try {
      c.OnDestroy();
    } catch (...) {
      ReportException(Describe(c, "OnDestroy").c_str(), std::current_exception());
    }
  }
  // Replaced by null, not erased, because Step or RunStarts may be in the middle of these lists.
  // FinishDestructions removes the holes.
  std::replace(behaviours_.begin(), behaviours_.end(), &c, static_cast<Component*>(nullptr));
  std::replace(pendingStart_.begin(), pendingStart_.end(), &c, static_cast<Component*>(nullptr));
  listsHaveHoles_ = true;
}

void Engine::MarkSubtree(SceneObject& top) {
  // Depth-first in hierarchy order. An object already marked keeps its place; its children are
  // visited from there.
  walk_.assign(1, &top.node_);
  while (!walk_.empty()) {
    Node* n = walk_.back();
    walk_.pop_back();
    SceneObject& o = n->sceneObject();
    if (o.doomed_) continue;
    o.doomed_ = true;
    o.destroyPending_ = true;
    doomed_.push_back(&o);
    for (auto& c : o.components_) c->destroyPending_ = true;
    const auto& children = n->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) walk_.push_back(*it);
  }
}

void Engine::DestroyNow(SceneObject& object) {
  // The whole subtree is marked before any callback runs, so a callback that destroys, adds or
  // moves objects finds everything it may touch still alive and never queues a second
  // destruction of something already on its way out. Whatever a callback attaches to a dying
  // object (a child, a component) goes with it, in another round of callbacks.
  doomed_.clear();
  MarkSubtree(object);
  // Repeats until a round finds no component left to release. If an OnDestroy attaches a child in
  // round one, round two marks it and releases its components, and round three finds nothing and
  // ends the loop.
  for (bool again = true; again;) {
    again = false;
    for (std::size_t i = 0; i < doomed_.size(); ++i) {
      for (std::size_t k = 0; k < doomed_[i]->node_.children().size(); ++k) {
        SceneObject& child = doomed_[i]->node_.children()[k]->sceneObject();
        if (!child.doomed_) MarkSubtree(child);
      }
    }
    for (std::size_t i = 0; i < doomed_.size(); ++i) {
      SceneObject& o = *doomed_[i];
      for (std::size_t k = 0; k < o.components_.size(); ++k) {
        Component& c = *o.components_[k];
        if (c.released_) continue;
        again = true;
        DestroyComponentNow(c);
      }
    }
  }
  // Every dying object leaves whatever list holds it (a callback may have moved one under a
  // survivor), then they all go together.
  Scene& scene = *object.scene_;
  for (SceneObject* o : doomed_) o->DetachFromParentList();
  // Freed in the reverse order of marking, which begins with the top object, so that one goes
  // last.
  for (auto it = doomed_.rbegin(); it != doomed_.rend(); ++it) {
    std::unique_ptr<SceneObject> owned = scene.Take(**it);
    owned.reset();
  }
  doomed_.clear();
}

void Engine::FinishDestructions() {
  // Callbacks may queue more destructions, so this goes on until both queues are empty. Swapping
  // each queue into a batch lets new entries arrive without disturbing the loop.
  while (!destroyComponents_.empty() || !destroyObjects_.empty()) {
    componentBatch_.swap(destroyComponents_);
    for (const Ref<Component>& ref : componentBatch_) {
      Component* c = ref.Get();
      if (!c || c->owner_->destroyPending_) continue;  // gone, or goes with its object
      DestroyComponentNow(*c);
      auto& list = c->owner_->components_;
      auto it = std::find_if(list.begin(), list.end(),
                             [&](const std::unique_ptr<Component>& p) { return p.get() == c; });
      if (it != list.end()) {
        // Fetched before the erase, which frees the component and leaves `c` dangling.
        Scene& scene = *c->owner_->scene_;
        list.erase(it);  // frees the component
        scene.StructureChanged();
      }
    }
    componentBatch_.clear();
    objectBatch_.swap(destroyObjects_);
    for (const Ref<SceneObject>& ref : objectBatch_) {
      SceneObject* o = ref.Get();
      if (!o) continue;
      // Below another object on its way out: it goes with that one, in hierarchy order.
      bool underAnother = false;
      // If an object and its grandchild are both queued, the grandchild is skipped here and goes
      // with the object's own DestroyNow.
      for (Node* p = o->node_.parent(); p && !underAnother; p = p->parent()) {
        underAnother = p->sceneObject().destroyPending_;
      }
      if (!underAnother) DestroyNow(*o);
    }
    objectBatch_.clear();
  }
  if (listsHaveHoles_) {
    std::erase(behaviours_, nullptr);
    std::erase(pendingStart_, nullptr);
    listsHaveHoles_ = false;
  }
}

void Engine::RunStarts() {
  // Index loop: a Start may add components whose Start runs in this same pass.
  std::size_t keep = 0;
  // Components that cannot start yet are moved to the front as the loop goes. With a ready, b
  // inactive and c ready, b ends up in slot 0 and the list shrinks to one entry.
  for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i];
    if (!c || c->started_) continue;
    if (!c->awoken_ || !c->isActiveAndEnabled()) {
      pendingStart_[keep++] = c;
      continue;
    }
    c->started_ = true;
    try {
      c->Start();
    } catch (...) {
      ReportException(Describe(*c, "Start").c_str(), std::current_exception());
    }
  }
  pendingStart_.resize(keep);
}

// ---------------------------------------------------------------- frame

void Engine::Step() {
  TimeState& t = time_;
  // 1. time
  double unscaled = options_.fixedFrameSeconds;
  if (!options_.fixedStep) {
    const double now = clock_->Now();
    // The first reading has nothing to be compared with, so that frame keeps the configured
    // length.
    if (clockStarted_) unscaled = now - lastClock_;
    lastClock_ = now;
    clockStarted_ = true;
  }
  // A clock that steps back gives a frame of zero length, not a negative one.
  unscaled = std::max(unscaled, 0.0);
  // Counted in the frame deltas' own precision, so real time and unscaled time agree to the bit
  // whenever no frame was capped.
  t.realtime += static_cast<float>(unscaled);
  // Capped after real time was counted. With a cap of 0.1 and a time scale of 0.5, a frame of 0.5
  // seconds adds 0.5 to real time, 0.1 to unscaled time and 0.05 to scaled time.
  unscaled = std::min(unscaled, static_cast<double>(t.maximumDeltaTime));
  t.unscaledDeltaTime = static_cast<float>(unscaled);
  t.deltaTime = t.unscaledDeltaTime * t.timeScale;
  t.unscaledTime += t.unscaledDeltaTime;
  t.time += t.deltaTime;
  ++t.frameCount;

  // 2. first frames: a new scene's components (and with them its container's start batch) are
  // set up before any physics step or trigger message can reach them
  RunStarts();

  // 3. physics, in fixed steps of scaled time
  t.fixedAccumulator += t.deltaTime;
  // With a step of 0.02, a frame of 0.05 runs two steps and carries 0.01 over. The small tolerance
  // keeps rounding from delaying a step that is due, and the test for a positive step prevents an
  // endless loop.
  while (t.fixedDeltaTime > 0.0f && t.fixedAccumulator + 1e-9 >= t.fixedDeltaTime) {
    t.fixedAccumulator -= t.fixedDeltaTime;
    t.fixedTime += t.fixedDeltaTime;
    // Makes Time::deltaTime return the fixed step to code called from here.
    t.inFixedStep = true;
    // The count is taken first, so components added during the pass wait for the next one.
    // Indexing stays valid if the vector grows.
    const std::size_t n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = behaviours_[i];
      if (c && c->started_ && c->isActiveAndEnabled()) {
        try {
          c->FixedUpdate();
        } catch (...) {
          ReportException(Describe(*c, "FixedUpdate").c_str(), std::current_exception());
        }
      }
    }
    ForEachModule("physics step", [&](EngineModule& m) { m.FixedStep(t.fixedDeltaTime); });
    t.inFixedStep = false;
  }

  // 4. input, then updates; what woke during physics starts first
  input_.BeginFrame();
  // Polled after physics, so FixedUpdate still sees the input of the frame before.
  if (inputSource_) Guard("input", [&] { inputSource_->Poll(input_, t.frameCount); });
  RunStarts();
  {
    const std::size_t n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = behaviours_[i];
      if (c && c->started_ && c->isActiveAndEnabled()) {
        try {
          c->Update();
        } catch (...) {
          ReportException(Describe(*c, "Update").c_str(), std::current_exception());
        }
      }
    }
  }

  // 5. routines
  RunRoutines();

  // 6. tweens, animators, timelines, IK
  ForEachModule("animation", [&](EngineModule& m) { m.Animate(t.deltaTime, t.unscaledDeltaTime); });

  // 7. late updates and drawing
  {
    const std::size_t n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = behaviours_[i];
      if (c && c->started_ && c->isActiveAndEnabled()) {
        try {
          c->LateUpdate();
        } catch (...) {
          ReportException(Describe(*c, "LateUpdate").c_str(), std::current_exception());
        }
      }
    }
  }
  ForEachModule("render", [](EngineModule& m) { m.Render(); });

  // 8. end of frame
  FinishDestructions();
  // Comes last, when no loop over the old scene's components is running.
  if (pendingLoad_ >= 0) LoadRequestedScene();
}

void Engine::Run(std::uint64_t frames) {
  // A quit request is seen between frames, so the current frame is finished first.
  for (std::uint64_t i = 0; i < frames && !quitRequested_; ++i) Step();
}

// ---------------------------------------------------------------- routines

RoutineHandle Engine::StartRoutine(Behaviour& owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  if (!owner.sceneObject().activeInHierarchy() || owner.destroyPending_) {
    // Release has handed the coroutine over, so a refused one must be destroyed here or its frame
    // would leak.
    h.destroy();
    Log::Error("a routine cannot start on '" + owner.sceneObject().Path() +
               "': the object is inactive or being destroyed");
    return {};
  }
  auto state = std::make_unique<detail::RoutineState>();
  state->id = nextRoutineId_++;
  state->owner = &owner;
  // The root is the outermost coroutine, which is the one destroyed; the leaf is the one to
  // resume, and changes when a routine awaits another.
  state->root = h;
  state->leaf = h;
  h.promise().state = state.get();
  // The state lives on the heap, so this reference survives `routines_` growing when the routine
  // starts others.
  detail::RoutineState& s = *state;
  routines_.push_back(std::move(state));
  s.running = true;
  s.leaf.resume();
  s.running = false;
  if (s.done || s.stopRequested) DestroyRoutineState(s);
  return RoutineHandle{s.id};
}

void Engine::DestroyRoutineState(detail::RoutineState& s) {
  // A routine that stops itself is still executing and cannot be destroyed yet. It is marked, and
  // whoever resumed it destroys it once it suspends.
  if (s.running) {
    s.stopRequested = true;
    return;
  }
  if (s.root) {
    // The handle is cleared before the frame goes, so a destructor inside it that stops the same
    // routine finds nothing to destroy twice.
    auto root = std::exchange(s.root, {});
    root.destroy();
  }
  s.done = true;
}

void Engine::StopRoutine(Behaviour& owner, RoutineHandle handle) {
  if (!handle) return;
  for (auto& s : routines_) {
    if (s->id == handle.id && s->owner == &owner && !s->done) DestroyRoutineState(*s);
  }
}

void Engine::StopAllRoutines(const Behaviour& owner) {
  for (auto& s : routines_) {
    if (s->owner == &owner && !s->done) DestroyRoutineState(*s);
  }
}

std::size_t Engine::runningRoutineCount() const {
  return static_cast<std::size_t>(
      std::count_if(routines_.begin(), routines_.end(),
                    [](const auto& s) { return !s->done && !s->stopRequested; }));
}

void Engine::ArmWait(detail::RoutineState& s, detail::RoutineWait wait, double seconds) {
  s.wait = wait;
  // RunRoutines skips a routine armed in the current frame, so even a wait of zero seconds lasts
  // until the next one. A scaled wait of 0.5 begun at time 2.0 ends in the first later frame with
  // time 2.5 or more.
  s.frame = time_.frameCount;
  if (wait == detail::RoutineWait::Scaled) {
    s.until = time_.time + seconds;
  } else if (wait == detail::RoutineWait::Realtime) {
    s.until = time_.realtime + seconds;
  }
}

void Engine::RunRoutines() {
  // Routines started during this loop have already run to their first wait, so they are left for
  // the next frame.
  const std::size_t n = routines_.size();
  for (std::size_t i = 0; i < n; ++i) {
    detail::RoutineState& s = *routines_[i];
    if (s.done || s.stopRequested) continue;
    if (time_.frameCount <= s.frame) continue;
    bool due = false;
    switch (s.wait) {
      case detail::RoutineWait::None:
      case detail::RoutineWait::NextFrame:
        due = true;
        break;
      case detail::RoutineWait::Scaled:
        due = time_.time >= s.until;
        break;
      case detail::RoutineWait::Realtime:
        due = time_.realtime >= s.until;
        break;
    }
    if (!due) continue;
    // Reset before resuming, because the resumed code may arm its next wait.
    s.wait = detail::RoutineWait::None;
    s.running = true;
    s.leaf.resume();
    s.running = false;
    if (s.done || s.stopRequested) DestroyRoutineState(s);
  }
  // Finished states are removed just here, so stopping a routine from inside another does not
  // shift the list under a loop.
  std::erase_if(routines_, [](const std::unique_ptr<detail::RoutineState>& s) { return s->done; });
}

// ---------------------------------------------------------------- facades

void Time::SetTimeScale(float scale) {
  // Written as a negation so that NaN is refused too, since any comparison with it is false.
  if (!(scale >= 0.0f)) throw std::invalid_argument("time scale must be zero or more");
  Engine::Current().time().timeScale = scale;
}

float Time::deltaTime() {
  const TimeState& t = Engine::Current().time();
  return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}

void Time::SetFixedDeltaTime(float dt) {
  if (!(dt > 0.0f)) throw std::invalid_argument("the fixed time step must be positive");
  Engine::Current().time().fixedDeltaTime = dt;
}

Scene& SceneManager::GetActiveScene() {
  Scene* scene = Engine::Current().activeScene();
  if (!scene) throw std::logic_error("no scene is loaded");
  return *scene;
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Worked out in 64 bits, as the distance between two ints may not fit an int. Range(3, 7) has a
  // span of 4, so r is 0 to 3 and the result 3 to 6; an empty range returns its lower bound.
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) -
                                               static_cast<std::int64_t>(minInclusive));
  const std::uint64_t r = Engine::Current().random()() % span;
  return static_cast<int>(static_cast<std::int64_t>(minInclusive) + static_cast<std::int64_t>(r));
}

float Random::value() {
  constexpr std::uint64_t kMax = (1u << 24) - 1u;
  // Shifting a 64-bit draw by 40 leaves 24 bits, which a float holds exactly. Dividing by the
  // largest such value makes both 0 and 1 possible.
  const std::uint64_t r = Engine::Current().random()() >> 40;
  return static_cast<float>(r) / static_cast<float>(kMax);
}

float Random::Range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * value();
}

Vec3 Random::insideUnitSphere() {
  for (;;) {
    const Vec3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    // Points of the cube outside the sphere are thrown away, which keeps the rest evenly spread.
    // The sphere fills about 52% of the cube, so two tries are enough on average.
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

// ---------------------------------------------------------------- routine glue

namespace detail {

void ArmWait(RoutineState& state, RoutineWait wait, double seconds) {
  Engine::Current().ArmWait(state, wait, seconds);
}

void LogRoutineException(std::exception_ptr error) {
  Log::Exception("routine", std::move(error));
}

}  // namespace detail

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
  promise_type& p = h.promise();
  // A nested routine passes control straight back to the one awaiting it. The outermost marks
  // itself done and returns to the engine, which then destroys it.
  if (p.continuation) return p.continuation;
  if (p.state) p.state->done = true;
  return std::noop_coroutine();
}

std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle parent) noexcept {
  promise_type& cp = child.promise();
  // The child shares its parent's state, so its waits and a stop apply to the whole chain. Making
  // it the leaf lets the frame loop resume the child directly.
  cp.state = parent.promise().state;
  cp.continuation = parent;
  cp.state->leaf = child;
  return child;
}

void Routine::NestedAwaiter::await_resume() {
  // An exception kept by the child comes out at the parent's co_await, where it can be caught.
  if (child && child.promise().error) std::rethrow_exception(child.promise().error);
}

void Routine::promise_type::unhandled_exception() noexcept {
  // With a parent waiting, the exception is kept for it to rethrow. The outermost routine has
  // nobody to pass it to, so it is logged and the routine ends.
  if (continuation) {
    error = std::current_exception();
  } else {
    detail::LogRoutineException(std::current_exception());
  }
}

}  // namespace engine
