/*
 * Checks how scene components get their In, Get and GetChild fields filled by a MonoDI container,
 * and in what order the container makes their two start calls. A typical test describes a small
 * scene as JSON, loads it through the Injection fixture, steps frames and compares the shared
 * journal, to which probe components append lines, with an exact expected sequence. Fields are
 * filled while the scene loads and the start batch runs in the container's first frame, so the
 * place of the Frames call decides which phase a test observes. Component types defined here must
 * be registered before a scene names them. Tests about logged errors open their LogCapture before
 * loading, because some messages are written during the load itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/physics/colliders.h"
#include "framework/di/mono_di.h"
#include "framework/runtime/wait_system.h"
#include "tests/framework/probes.h"
#include "tests/support/scene_fixture.h"

namespace {

using engine::LogLevel;
using Template::Scripts::DI::MonoDI;
using test::fw::DerivedService;
using test::fw::Injectable;
using test::fw::Journal;
using test::fw::Service;
using test::fw::Single;
using test::fw::Thing;
using Strings = std::vector<std::string>;

class Injection : public test::SceneFixture {
 protected:
  Injection() {
    // Scenes name component types by string, so the probe types must be known before a test loads
    // one. This runs for each test, so registration has to bear being repeated.
    test::fw::RegisterProbes();
    // The journal is not owned by the fixture. Lines left by an earlier test would break the exact
    // comparisons.
    Journal().clear();
  }
  Injectable& At(const std::string& path) {
    auto* c = Object(path).GetComponent<Injectable>();
    EXPECT_NE(c, nullptr) << path;
    return *c;
  }
  // Returns the pointer unchecked, which suits tests where a missing component is the expected
  // outcome, such as an Injectable that has been destroyed.
  template <class T>
  T* ComponentAt(const std::string& path) {
    return Object(path).GetComponent<T>();
  }
};

TEST_F(Injection, StartBatchRunsEveryOnSyncStartBeforeAnyOnSyncAfterStart) {
  LoadScene(R"({"objects": [
    {"name": "System", "components": [{"type": "MonoDI"}, {"type": "TestService"}]},
    {"name": "A", "components": [{"type": "Injectable", "label": "A"}]},
    {"name": "B", "components": [{"type": "Injectable", "label": "B"}]}
  ]})");
  // Filled at wake, before any frame; started only on the container's first frame.
  EXPECT_EQ(At("/A")._service.Value(), ComponentAt<Service>("/System"));
  EXPECT_TRUE(Journal().empty());
  Frames(1);
  // The batch makes two full rounds in scene order: OnSyncStart for A and B, then OnSyncAfterStart
  // for A and B. Code in the second call can therefore rely on the whole batch having finished the
  // first.
  EXPECT_EQ(Journal(), (Strings{"A.OnSyncStart", "B.OnSyncStart", "A.OnSyncAfterStart",
                                "B.OnSyncAfterStart"}));
  Frames(2);
  // Still the four lines of the first frame: two components times two calls, none of them repeated
  // in later frames.
  EXPECT_EQ(Journal().size(), 4u);
}

TEST_F(Injection, ComponentsWokenLaterAreFilledAndStartedInsideTheirWake) {
  LoadScene(R"({"objects": [
    {"name": "System", "components": [{"type": "MonoDI"}, {"type": "TestService"}]},
    {"name": "A", "components": [{"type": "Injectable", "label": "A"}]},
    {"name": "Late", "active": false, "components": [{"type": "Injectable", "label": "Late"}]}
  ]})");
  // Runs the start batch, so the container counts as started from here on. The lines A wrote are
  // then dropped to leave only what the late wake adds.
  Frames(1);
  Journal().clear();
  // No frame is stepped between this call and the comparison, so both start calls must have been
  // made before SetActive returned.
  Object("/Late").SetActive(true);
  EXPECT_EQ(Journal(), (Strings{"Late.OnSyncStart", "Late.OnSyncAfterStart"}));
  EXPECT_EQ(At("/Late")._service.Value(), ComponentAt<Service>("/System"));

  // Added in code after the start: the same.
  Journal().clear();
  // The component wakes inside AddComponent, before the label is set on the next line. Its journal
  // lines therefore have nothing in front of the dot, which shows that the start calls were over
  // when AddComponent returned.
  auto* added = Object("/A").AddComponent<Injectable>();
  added->label = "ignored";
  EXPECT_EQ(Journal(), (Strings{".OnSyncStart", ".OnSyncAfterStart"}));
  EXPECT_EQ(added->bus(), At("/A").bus());
}

TEST_F(Injection, InMatchesTheExactRunTimeTypeOnly) {
  LoadScene(R"({"objects": [
    {"name": "System", "components": [
      {"type": "MonoDI"}, {"type": "TestDerivedService", "label": "derived"},
      {"type": "SceneProgression"}]},
    {"name": "A", "components": [{"type": "Injectable", "label": "A"}]}
  ]})");
  Injectable& a = At("/A");
  auto* container = ComponentAt<MonoDI>("/System");
  // Pointers are held as engine::Object so that fields of unrelated types fit one table and are
  // compared by identity. No frame is stepped first: filling is already done when the load
  // returns.
  struct Case {
    const char* field;
    const engine::Object* got;
    const engine::Object* expected;
  } cases[] = {
      // A subclass of the declared type never matches, nor does a base-class declaration.
      {"In<TestService> with only a subclass offered", a._service.Value(), nullptr},
      {"In<TestDerivedService>", a._derived.Value(), ComponentAt<DerivedService>("/System")},
      {"In<InjectedMono>", a._base.Value(), nullptr},
      {"In<MonoDI> receives the container", a._container.Value(), container},
      {"In<SignalBus> receives the scene's bus", a.bus(), container->signalBus()},
      {"In<SceneProgression> (forward-declared in the base)", a.sceneProgression(),
       ComponentAt<Template::Scripts::Levels::SceneProgression>("/System")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.field;
  // The bus row above would also pass if both of its sides were null; this rules that out.
  EXPECT_NE(a.bus(), nullptr);
}

TEST_F(Injection, FirstOfferedObjectWinsAndTheSystemObjectComesBeforeSceneSingles) {
  engine::LogCapture log;
  LoadScene(R"({"objects": [
    {"name": "System",
     "components": [{"type": "MonoDI"}, {"type": "TestService", "label": "first"},
                    {"type": "TestService", "label": "second"}],
     "children": [{"name": "Inner", "components": [{"type": "Single", "label": "on-system"}]}]},
    {"name": "Scene", "components": [{"type": "Single", "label": "in-scene"}]},
    {"name": "A", "components": [{"type": "Injectable", "label": "A"}]}
  ]})");
  // Both services match the declared type exactly, so component order on the system object
  // decides.
  EXPECT_EQ(At("/A")._service->label, "first");
  // The single under Inner is reached with the system object's own hierarchy, ahead of the search
  // for singles across the scene, so it beats the one on Scene.
  EXPECT_EQ(At("/A")._single->label, "on-system");
  // The container is offered too, after nothing but the system object's own earlier behaviours.
  const auto& offered = ComponentAt<MonoDI>("/System")->offered();
  // 1 + 2 + 1 + 2 + 1 = 7. The single labelled on-system is listed twice, once with the system
  // object's behaviours and again among the scene's singles. The repeat changes no result because
  // the first match wins. The assertion stops the test here on a wrong size, so front and back are
  // not read from an empty list.
  ASSERT_EQ(offered.size(), 7u);  // MonoDI, 2 services, 1 single there; 2 singles in scene; bus
  EXPECT_EQ(offered.front().Get(), ComponentAt<MonoDI>("/System"));
  EXPECT_EQ(offered.back().Get(), ComponentAt<MonoDI>("/System")->signalBus());
  // The misplaced single is reported as an error but is still offered, as the label check above
  // shows.
  EXPECT_TRUE(log.Contains(LogLevel::Error, "must not be placed in the system object"));
}

TEST_F(Injection, ASingleOnAnObjectInactiveAtInitialisationIsNeverOffered) {
  LoadScene(R"({"objects": [
    {"name": "System", "components": [{"type": "MonoDI"}]},
    {"name": "Hidden", "active": false, "components": [{"type": "Single", "label": "hidden"}]},
    {"name": "A", "components": [{"type": "Injectable", "label": "A"}]},
    {"name": "Late", "active": false, "components": [{"type": "Injectable", "label": "Late"}]}
  ]})");
  // The container has initialised and run its batch by now, so waking Hidden afterwards comes too
  // late for the list of offered objects.
  Frames(1);
  Object("/Hidden").SetActive(true);
  Object("/Late").SetActive(true);
  EXPECT_EQ(At("/A")._single.Value(), nullptr);
  // Late is filled after Hidden has become active and still gets nothing, so a later wake does not
  // search the scene for singles again.
  EXPECT_EQ(At("/Late")._single.Value(), nullptr);
}

TEST_F(Injection, GetAndGetChildOverwriteEditorValuesAndInKeepsThem) {
  // The editor values point at components on Elsewhere, which is neither the object of A, a child
  // of it, nor part of the system object. A value found in a field afterwards can only be the one
  // written in the scene.
  LoadScene(R"({"objects": [
    {"name": "System", "components": [{"type": "MonoDI"}]},
    {"name": "Elsewhere", "components": [{"type": "Thing", "label": "elsewhere"},
                                         {"type": "TestService", "label": "editor"}]},
    {"name": "A", "components": [{"type": "Injectable", "label": "A",
                                  "_thing": "/Elsewhere:Thing", "_childThing": "/Elsewhere:Thing",
                                  "_service": "/Elsewhere:TestService"}]}
  ]})");
  Injectable& a = At("/A");
  EXPECT_EQ(a._thing.Value(), nullptr);       // Get: nothing on its object, the editor value goes
  EXPECT_EQ(a._childThing.Value(), nullptr);  // GetChild: likewise
  ASSERT_NE(a._service.Value(), nullptr);     // In: nothing offered, the editor value stays
  EXPECT_EQ(a._service->label, "editor");
}

TEST_F(Injection, GetChildSearchesDepthFirstIncludingInactiveDescendants) {
  LoadScene(R"({"objects": [
    {"name": "System", "components": [{"type": "MonoDI"}]},
    {"name": "A", "components": [{"type": "Injectable", "label": "A"}], "children": [
      {"name": "Off", "active": false, "children": [
        {"name": "Deep", "components": [{"type": "Thing", "label": "inactive-deep"}]}]},
      {"name": "On", "components": [{"type": "Thing", "label": "active-later"}]}]},
    {"name": "B", "components": [{"type": "Thing", "label": "own"},
                                 {"type": "DeeperInjectable", "label": "B"},
                                 {"type": "TestService", "label": "own-service"}],
     "children": [{"name": "C", "components": [{"type": "Thing", "label": "child"}]}]}
  ]})");
  // Off comes before On, and its subtree is searched to the bottom before On is looked at. The hit
  // is therefore Deep, two levels down under an inactive parent, and not the active Thing one
  // level down.
  EXPECT_EQ(At("/A")._childThing->label, "inactive-deep");
  // Get looks at the component's own object only. The two Things below A do not count for it.
  EXPECT_EQ(At("/A")._thing.Value(), nullptr);
  auto* b = ComponentAt<test::fw::DeeperInjectable>("/B");
  EXPECT_EQ(b->_childThing->label, "own");  // its own object first
  EXPECT_EQ(b->_thing->label, "own");
  EXPECT_EQ(b->_ownService->label, "own-service");  // a subclass's own field
  EXPECT_NE(b->bus(), nullptr);                     // and the base's
}

TEST_F(Injection, WithoutAContainerNothingIsFilledOrStartedAndAnErrorIsLogged) {
  engine::LogCapture log;
  LoadScene(R"({"objects": [
    {"name": "Elsewhere", "components": [{"type": "Thing"}]},
    {"name": "A", "components": [{"type": "Injectable", "label": "A"}, {"type": "Thing"}]}
  ]})");
  // Two frames, so that a start merely delayed by a frame would show up too.
  Frames(2);
  EXPECT_TRUE(Journal().empty());
  EXPECT_EQ(At("/A").bus(), nullptr);
  // A carries a Thing itself, so this field would be filled if Get worked without a container.
  // Null here means that filling is skipped as a whole, not that the search found nothing.
  EXPECT_EQ(At("/A")._thing.Value(), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no active MonoDI"));
}

TEST_F(Injection, EachSceneGetsItsOwnContainerAndBus) {
  const std::string level = R"({"objects": [
    {"name": "System", "components": [{"type": "MonoDI"}]},
    {"name": "A", "components": [{"type": "Injectable", "label": "A"}]}
  ]})";
  LoadBuild({level, level});
  Frames(1);
  At("/A").Listen(*At("/A").bus());
  // A weak reference: it does not keep the bus alive and tests false once the bus is destroyed,
  // which makes it usable after the scene change.
  engine::Ref<Template::Scripts::Signal::SignalBus> oldBus(At("/A").bus());
  oldBus->Fire(test::fw::Ping{1});
  engine::SceneManager::LoadScene(1);
  Frames(1);
  EXPECT_FALSE(oldBus);  // gone with its scene, and every subscription with it
  // Drops what both scenes have written so far, including the start lines of each A.
  Journal().clear();
  ASSERT_NE(At("/A").bus(), nullptr);
  // The new A has not called Listen yet. A line here would mean that a subscription had crossed
  // over from the old scene.
  At("/A").bus()->Fire(test::fw::Ping{2});
  EXPECT_TRUE(Journal().empty());
  At("/A").Listen(*At("/A").bus());
  At("/A").bus()->Fire(test::fw::Ping{3});
  // Exactly one line, from the one subscription made on the new bus.
  EXPECT_EQ(Journal(), (Strings{"A.OnPing 3"}));
}

// A wakes D in its first call. D is queued behind B, so its OnSyncStart follows B's instead of
// being nested in A's wake. B wakes E in its second call, when the first round is over, so E gets
// both calls on the spot, before the round moves on to D. The sequence for the second round is
// thus A, B, E with both calls, D.
TEST_F(Injection, ComponentsWokenDuringTheBatchAreStartedInOrder) {
  LoadScene(R"({"objects": [
    {"name": "System", "components": [{"type": "MonoDI"}]},
    {"name": "A", "components": [{"type": "Injectable", "label": "A", "activate": "/D",
                                  "activateIn": 1}]},
    {"name": "B", "components": [{"type": "Injectable", "label": "B", "activate": "/E",
                                  "activateIn": 2}]},
    {"name": "D", "active": false, "components": [{"type": "Injectable", "label": "D"}]},
    {"name": "E", "active": false, "components": [{"type": "Injectable", "label": "E"}]}
  ]})");
  Frames(1);
  // D joins the running batch; E, woken in the second round, is started at once.
  EXPECT_EQ(Journal(), (Strings{"A.OnSyncStart", "B.OnSyncStart", "D.OnSyncStart",
                                "A.OnSyncAfterStart", "B.OnSyncAfterStart", "E.OnSyncStart",
                                "E.OnSyncAfterStart", "D.OnSyncAfterStart"}));
}

// T throws in its first call, after writing its line. B is then never reached, and A, already
// through the first round, does not get its OnSyncAfterStart either.
TEST_F(Injection, AnExceptionEndsTheBatchAndLaterWakesStillStart) {
  engine::LogCapture log;
  LoadScene(R"({"objects": [
    {"name": "System", "components": [{"type": "MonoDI"}]},
    {"name": "A", "components": [{"type": "Injectable", "label": "A"}]},
    {"name": "T", "components": [{"type": "Injectable", "label": "T", "throwIn": 1}]},
    {"name": "B", "components": [{"type": "Injectable", "label": "B"}]},
    {"name": "Late", "active": false, "components": [{"type": "Injectable", "label": "Late"}]}
  ]})");
  Frames(1);
  EXPECT_EQ(Journal(), (Strings{"A.OnSyncStart", "T.OnSyncStart"}));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "T failed to start"));
  // Only B is counted: the message lists components whose first call was still due, not A, which
  // lacks just the second.
  EXPECT_TRUE(log.Contains(LogLevel::Error, "1 queued component(s) were not started: '/B'"));
  Journal().clear();
  Object("/Late").SetActive(true);
  // The failed batch still leaves the container started. Otherwise Late would be queued for a
  // batch that does not come, and the journal would stay empty.
  EXPECT_EQ(Journal(), (Strings{"Late.OnSyncStart", "Late.OnSyncAfterStart"}));
}

// Announces on the bus whatever enters its trigger.
class AreaSignal final : public Template::Scripts::DI::InjectedMono {
 public:
  void OnTriggerEnter(engine::Collider& other) override {
    // The value is the length of the entering object's name, so "Ball" arrives at the listener as
    // 4. That identifies the object without a separate field in the signal.
    _signalBus->Fire(test::fw::Ping{static_cast<int>(other.sceneObject().name().size())});
  }
};

// Subscribes in its start batch call, as level components do.
class PingListener final : public Template::Scripts::DI::InjectedMono {
 public:
  // The subscription exists only from this call on, so a signal fired before the start batch would
  // go unheard. The physics test below depends on that.
  void OnSyncStart() override { _signalBus->Sub(this, &PingListener::OnPing); }
  void OnPing(test::fw::Ping ping) { Journal().push_back("heard " + std::to_string(ping.value)); }
};

// A ball resting inside a goal area at load: its trigger message comes after the start batch,
// so the subscriber hears it, also in a scene loaded at the end of a frame.
TEST_F(Injection, TheStartBatchRunsBeforeTheFirstPhysicsStepOfAScene) {
  // The static's initialiser runs once per process, so the types are registered a single time even
  // when the test is repeated. The physics types are needed as well, since the scene names
  // colliders and a rigid body.
  static const bool registered = [] {
    engine::RegisterPhysicsTypes();
    auto& r = engine::TypeRegistry::Instance();
    r.Register<AreaSignal>("AreaSignal").Inherit<Template::Scripts::DI::InjectedMono>();
    r.Register<PingListener>("PingListener").Inherit<Template::Scripts::DI::InjectedMono>();
    return true;
  }();
  (void)registered;
  engine::EngineOptions options = engine().options();
  options.fixedFrameSeconds = 0.05;  // every frame holds two or three physics steps
  // The options are a copy, so the longer frame takes effect only through this restart, which has
  // to come before the scenes are loaded.
  Restart(options);
  // No object gives a position, so Ball and Area share the same place and overlap from the first
  // physics step. The enter message is then due at the earliest possible moment, inside the first
  // frame.
  const std::string level = R"({"objects": [
    {"name": "System", "components": [{"type": "MonoDI"}]},
    {"name": "Area", "components": [{"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true},
                                    {"type": "AreaSignal"}]},
    {"name": "Ball", "components": [{"type": "RigidBody", "isKinematic": true},
                                    {"type": "SphereCollider", "radius": 0.1, "isTrigger": true}]},
    {"name": "Listener", "components": [{"type": "PingListener"}]}
  ]})";
  LoadBuild({level, level});
  Frames(1);
  // One line although the frame holds several physics steps: entering is told once, not once per
  // step.
  EXPECT_EQ(Journal(), (Strings{"heard 4"}));
  engine::SceneManager::LoadScene(1);
  Frames(1);
  // The frame just stepped ends with the scene change. Clearing here drops what was heard before
  // it, so the line expected next must come from the first frame of the second scene.
  Journal().clear();
  Frames(1);
  EXPECT_EQ(Journal(), (Strings{"heard 4"}));
}

// Reads a marked field that nothing fills, in its start call, each frame, or in a handler.
class EmptyReader final : public Template::Scripts::DI::InjectedMono {
 public:
  int readIn = 0;  // 1: OnSyncStart, 2: Update, 3: a signal handler, 4: a deferred call
  int updates = 0;
  Template::Scripts::DI::In<Service> _service{this};
  // Not registered as a field below, unlike _service, so the error text cannot give its name and
  // calls it "an unregistered field" instead.
  Template::Scripts::DI::Get<Thing> _thing{this};
  // Filled from the WaitSystem on the system object, so case 4 fails on _thing inside the deferred
  // call and not on this field.
  Template::Scripts::DI::In<Template::Scripts::Runtime::WaitSystem> _wait{this};

  // Only case 1 fails within this call. Cases 3 and 4 just arrange a later read, so that the
  // exception is raised under the bus or the wait system instead of the start batch.
  void OnSyncStart() override {
    if (readIn == 3) _signalBus->Sub(this, &EmptyReader::OnPing);
    if (readIn == 4) _wait->WaitFrameRoutine(this, [this] { Journal().push_back(_thing->label); });
    if (readIn == 1) Journal().push_back((*_service).label);
  }
  void OnPing(test::fw::Ping) { Journal().push_back(_thing->label); }

 protected:
  void Update() override {
    ++updates;
    // The check a component makes when a field may be empty never throws.
    if (!_service && !_service.Value()) Journal().push_back("checked");
    // Throws after the counter and the "checked" line are written, so in case 2 both still reach
    // one per frame.
    if (readIn == 2) Journal().push_back(_service->label);
  }
};

// An empty field read through its value is an error naming the field, its type and the object;
// the engine, the bus and the batch log it and the game goes on.
TEST_F(Injection, ReadingAnEmptyFieldIsALoggedErrorNamingIt) {
  static const bool registered = [] {
    engine::TypeRegistry::Instance()
        .Register<EmptyReader>("EmptyReader")
        .Inherit<Template::Scripts::DI::InjectedMono>()
        .Field("readIn", &EmptyReader::readIn)
        .Field("_service", &EmptyReader::_service);
    return true;
  }();
  (void)registered;
  const char* service = "field '_service' (In<TestService>)";
  const char* thing = "an unregistered field (Get<Thing>)";
  struct Case {
    int readIn;
    const char* field;
  } cases[] = {{1, service}, {2, service}, {3, thing}, {4, thing}};
  // Each case loads its own scene and opens its own log capture, so a message from an earlier case
  // cannot satisfy a later one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readIn);
    engine::LogCapture log;
    Journal().clear();
    LoadScene(R"({"objects": [
      {"name": "System", "components": [{"type": "MonoDI"}, {"type": "WaitSystem"}]},
      {"name": "R", "components": [{"type": "EmptyReader", "readIn": )" +
              std::to_string(c.readIn) + R"(}]}]})");
    // Covers the batch, three updates and the deferred call of case 4.
    Frames(3);
    // The handler throws inside Fire. That the test carries on after this line shows the bus
    // catches it.
    if (c.readIn == 3) ComponentAt<MonoDI>("/System")->signalBus()->Fire(test::fw::Ping{1});
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NullReferenceException: " + std::string(c.field) +
                                                  " of EmptyReader at '/R' is empty"));
    // Three frames give three updates in all four cases. A component whose start call or Update
    // has thrown is neither disabled nor skipped afterwards.
    EXPECT_EQ(ComponentAt<EmptyReader>("/R")->updates, 3);
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "checked"), 3);
  }
}

// Destroys its target (the whole object, or only its Injectable) as soon as it wakes.
class Remover final : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> target;
  bool wholeObject = false;

 protected:
  // Runs while the scene is loading, before the first frame and so before the start batch. The
  // target must already be set when the component wakes, which is why it comes from the scene
  // data.
  void Awake() override {
    if (wholeObject) {
      engine::Destroy(*target);
    } else {
      // Takes away only the component. The object and its other components stay.
      engine::Destroy(*target->GetComponent<Injectable>());
    }
  }
};

// Destroys its target's object from its start batch call.
class RemovingInjectable final : public Template::Scripts::DI::InjectedMono {
 public:
  // Must stand later in the scene than this component. Otherwise its own first call would already
  // have been made when this one destroys it.
  engine::Ref<engine::SceneObject> target;
  void OnSyncStart() override {
    Journal().push_back("R.OnSyncStart");
    engine::Destroy(*target);
  }
  void OnSyncAfterStart() override { Journal().push_back("R.OnSyncAfterStart"); }
};

// A component on its way out by the time the batch reaches it is not started: neither when
// another component's wake destroyed it (or its object) nor when an earlier start call did.
TEST_F(Injection, TheStartBatchSkipsComponentsBeingDestroyed) {
  static const bool registered = [] {
    auto& r = engine::TypeRegistry::Instance();
    r.Register<Remover>("Remover")
        .Field("target", &Remover::target)
        .Field("wholeObject", &Remover::wholeObject);
    r.Register<RemovingInjectable>("RemovingInjectable")
        .Inherit<Template::Scripts::DI::InjectedMono>()
        .Field("target", &RemovingInjectable::target);
    return true;
  }();
  (void)registered;
  // The order of objects matters. W comes last, so B and C have woken and are waiting in the
  // container when it destroys them. R stands before D, so D is still waiting when R's start call
  // removes it.
  LoadScene(R"({"objects": [
    {"name": "System", "components": [{"type": "MonoDI"}]},
    {"name": "A", "components": [{"type": "Injectable", "label": "A"}]},
    {"name": "B", "components": [{"type": "Injectable", "label": "B"}, {"type": "Thing"}]},
    {"name": "C", "components": [{"type": "Injectable", "label": "C"}]},
    {"name": "R", "components": [{"type": "RemovingInjectable", "target": "/D"}]},
    {"name": "D", "components": [{"type": "Injectable", "label": "D"}]},
    {"name": "W", "components": [{"type": "Remover", "target": "/B"},
                                 {"type": "Remover", "target": "/C", "wholeObject": true}]}
  ]})");
  Frames(2);
  // Of the five components queued, B, C and D are passed over in both rounds, leaving A and R.
  EXPECT_EQ(Journal(), (Strings{"A.OnSyncStart", "R.OnSyncStart", "A.OnSyncAfterStart",
                                "R.OnSyncAfterStart"}));
  // The object B outlives its Injectable, whereas C and D are gone as whole objects.
  EXPECT_NE(scene().Find("/B"), nullptr);
  EXPECT_EQ(ComponentAt<Injectable>("/B"), nullptr);
  EXPECT_EQ(scene().Find("/C"), nullptr);
  EXPECT_EQ(scene().Find("/D"), nullptr);
}

// A container that is disabled has not run its start batch yet: what waits in it can be freed
// first, and so can the container itself, without either touching the other's memory.
TEST_F(Injection, WaitingComponentsAndTheirContainerCanBeFreedBeforeTheBatch) {
  // The disabled container still takes in A and B as they wake, but it has no first frame, so they
  // stay queued until it is enabled.
  const char* text = R"({"objects": [
    {"name": "System", "components": [{"type": "MonoDI", "enabled": false}]},
    {"name": "A", "components": [{"type": "Injectable", "label": "A"}]},
    {"name": "B", "components": [{"type": "Injectable", "label": "B"}]}
  ]})";
  // The freed component is left out once the container starts.
  LoadScene(text);
  engine::Destroy(Object("/B"));
  // Destroyed objects are gone after a frame, so this step makes sure B is freed before the
  // container is enabled and walks its queue.
  Frames(1);
  ComponentAt<MonoDI>("/System")->SetEnabled(true);
  Frames(1);
  EXPECT_EQ(Journal(), (Strings{"A.OnSyncStart", "A.OnSyncAfterStart"}));

  // The container goes first; the components it held go after it.
  Journal().clear();
  LoadScene(text);
  // Destroys just the container component. The frame that follows frees it while A and B still
  // exist, which is the reverse of the order tested above.
  engine::Destroy(*ComponentAt<MonoDI>("/System"));
  Frames(1);
  engine::Destroy(Object("/A"));
  engine::Destroy(Object("/B"));
  Frames(1);
  EXPECT_EQ(scene().Find("/A"), nullptr);
  // Without their container A and B were never started, and their removal wrote nothing either.
  EXPECT_TRUE(Journal().empty());
}

TEST_F(Injection, ValidationWarnsAboutFieldsNothingCanFill) {
  const auto file = WriteFile("check.json", R"({"objects": [
    {"name": "System", "components": [{"type": "MonoDI"}, {"type": "TestDerivedService"}]},
    {"name": "A", "components": [{"type": "Injectable", "label": "A"}]},
    {"name": "B", "components": [{"type": "Injectable", "label": "B", "_service": "/System:TestDerivedService"}],
     "children": [{"name": "Child", "active": false, "components": [{"type": "Thing"}]}]}
  ]})");
  // Validation works on the file alone; the scene is not loaded, so its findings come from the
  // description and not from live components.
  const auto report = loader().Validate(file.string());
  ASSERT_TRUE(report.errors.empty());
  // Both fragments must occur in the same warning. Finding them in two separate warnings does not
  // count.
  auto has = [&](const std::string& a, const std::string& b) {
    for (const auto& w : report.warnings) {
      if (w.find(a) != std::string::npos && w.find(b) != std::string::npos) return true;
    }
    return false;
  };
  // Objects sharing a problem are named together in one warning. The wanted texts therefore show
  // which objects are affected: '/A', '/B' for _thing, but '/A' alone for _childThing, since B has
  // a child with a Thing. The last three rows expect silence because the container supplies its
  // bus and itself, and a TestDerivedService is on the system object.
  struct Case {
    const char* text;
    const char* detail;
    bool expected;
  } cases[] = {
      {"field '_service' of Injectable at '/A': In<TestService>", "exactly this type", true},
      {"field '_service' of Injectable at '/A', '/B'", "", false},  // B's editor value counts
      {"unregistered field of Injectable at '/A', '/B': In<Single>", "", true},
      {"field '_sceneProgression' of Injectable", "In<SceneProgression>", true},
      {"field '_thing' of Injectable at '/A', '/B': Get<Thing>", "", true},
      {"field '_childThing' of Injectable at '/A': GetChild<Thing>", "", true},
      {"'/B': GetChild<Thing>", "", false},  // an inactive child still counts
      {"_signalBus", "", false},
      {"_container", "", false},
      {"_derived", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(has(c.text, c.detail), c.expected) << c.text;
  }

  const auto bare = WriteFile("bare.json", R"({"objects": [
    {"name": "A", "components": [{"type": "Injectable"}]}]})");
  const auto bareReport = loader().Validate(bare.string());
  // Without a container a single warning stands for the whole scene, instead of one for each field
  // that cannot be filled.
  ASSERT_EQ(bareReport.warnings.size(), 1u);
  EXPECT_NE(bareReport.warnings[0].find("no active MonoDI"), std::string::npos);
}

}  // namespace
