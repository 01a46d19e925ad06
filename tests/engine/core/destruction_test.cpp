/*
 * Checks how the scene takes apart objects and components passed to Destroy, and how it copes when
 * their own callbacks change the scene meanwhile. Destroy only asks for the removal, so the tests
 * run Frames before they look at the result through Refs, scene paths and the journal that the
 * Probe components write. Two plain tests fix the timing and the callback order. A table of cases
 * then puts a Demolisher on some object, lets it act from OnDisable or OnDestroy, and compares
 * what is left with the row's expectations. The journal is cleared just before Destroy, so that
 * only callbacks from then on are counted.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/engine/core/lifecycle_fixture.h"

namespace {

using engine::SceneObject;
using test::Journal;
using test::Probe;
using Lifecycle = test::LifecycleFixture;

TEST_F(Lifecycle, DestructionTakesEffectAtTheEndOfTheFrameAndEmptiesRefs) {
  LoadScene(R"({"objects": [
    {"name": "Parent", "components": [{"type": "Probe", "label": "P"}],
     "children": [{"name": "Child", "components": [{"type": "Probe", "label": "C"}]}]}
  ]})");
  Frames(1);
  SceneObject& parent = Object("/Parent");
  engine::Ref<SceneObject> parentRef(&parent);
  // A Ref to the child's component shows that destroying the parent reaches down to components of
  // objects never passed to Destroy.
  engine::Ref<Probe> childProbe(Object("/Parent/Child").GetComponent<Probe>());
  Journal().clear();
  engine::Destroy(parent);
  // Still there until the frame ends.
  EXPECT_TRUE(parentRef);
  EXPECT_TRUE(childProbe);
  // The end of this frame carries out the removal; the plain reference parent must not be used
  // after it, so the checks go through the Refs and the scene.
  Frames(1);
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(childProbe);
  EXPECT_TRUE(childProbe.Expired());
  EXPECT_EQ(scene().Find("/Parent"), nullptr);
  // The parent gets both its callbacks before the child gets its first one; the subtree is not
  // disabled as a whole and destroyed afterwards.
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"P.OnDisable", "P.OnDestroy", "C.OnDisable", "C.OnDestroy"}));
}

TEST_F(Lifecycle, DestroyingOneComponentKeepsItsObject) {
  LoadScene(
      R"({"objects": [{"name": "A", "components": [{"type": "Probe"}, {"type": "Marker"}]}]})");
  // This reference stays good across the frame because only a component is destroyed, not the
  // object that holds it.
  SceneObject& a = Object("/A");
  engine::Destroy(*a.GetComponent<Probe>());
  Frames(1);
  EXPECT_EQ(a.GetComponent<Probe>(), nullptr);
  EXPECT_NE(a.GetComponent<test::Marker>(), nullptr);
}

// Does something drastic from inside its own OnDisable or OnDestroy.
class Demolisher final : public engine::Behaviour {
 public:
  enum class Act { DestroyTarget, DestroyTargetProbe, AddChild, AddProbe, MoveTargetToRoot };
  bool inDisable = false;  // otherwise in OnDestroy
  Act act = Act::DestroyTarget;
  engine::Ref<SceneObject> target;

 protected:
  // One of the two callbacks acts and the other does nothing, chosen by inDisable, so a row tests
  // a single moment of the teardown.
  void OnDisable() override {
    if (inDisable) Run();
  }
  void OnDestroy() override {
    if (!inDisable) Run();
  }

 private:
  // Runs in the middle of the host's teardown. The acts on a target check the Ref first, since the
  // target may be gone by then or, for AddChild and AddProbe rows, never set.
  void Run() {
    switch (act) {
      case Act::DestroyTarget:
        if (target) engine::Destroy(*target);
        break;
      case Act::DestroyTargetProbe:
        // Dereferences the result unchecked, so a row using this act needs a target that still has
        // its Probe.
        if (target) engine::Destroy(*target->GetComponent<Probe>());
        break;
      case Act::AddChild:
        // The new object hangs below the dying host, so it has to go too: its row expects exactly
        // one L.OnDestroy and no path for Late among the survivors.
        sceneObject().scene().CreateObject("Late", &node()).AddComponent<Probe>()->label = "L";
        break;
      case Act::AddProbe:
        sceneObject().AddComponent<Probe>()->label = "P";
        break;
      case Act::MoveTargetToRoot:
        // A null parent makes the target a root, outside the subtree being destroyed.
        if (target) target->node().SetParent(nullptr);
        break;
    }
  }
};

// One row of the table: who acts, when, on what, and what the scene must look like afterwards.
struct DemolitionCase {
  const char* name;
  const char* host;  // where the demolisher sits
  bool inDisable;
  Demolisher::Act act;
  // Empty when the act needs no target. When destroyed is empty, this must name the object
  // expected to go, because the test then collects the doomed subtree from here.
  const char* target;
  const char* destroyed;  // the object destroyed by the test; empty: the demolisher alone
  // Full paths, parents before children and roots in scene order, since the lists are compared
  // element by element. The first one must carry a Probe, whose updates are checked at the end.
  std::vector<std::string> survivors;
  std::vector<std::string> gone;  // probe labels that must have had exactly one OnDestroy
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DemolitionCase; without it a failing case would be printed as raw bytes.
void PrintTo(const DemolitionCase& c, std::ostream* os) {
  *os << c.name;
}

class Demolition : public Lifecycle, public ::testing::WithParamInterface<DemolitionCase> {};

// Adds n before its children, depth first. The untouched test scene gives /Root, /Root/A,
// /Root/A/A1, /Root/B, /Keep.
void CollectPaths(const engine::Node& n, std::vector<std::string>& out) {
  out.push_back(n.sceneObject().Path());
  for (const engine::Node* child : n.children()) CollectPaths(*child, out);
}

// A callback of a dying object may destroy, add or move anything, its own family included;
// nothing it does may reach freed memory, and everything that was below the dying object when
// its destruction began goes with it.
TEST_P(Demolition, CallbacksOfADyingSubtreeMayDestroyAddAndMoveObjects) {
  const DemolitionCase& c = GetParam();
  LoadScene(R"({"objects": [
    {"name": "Root", "components": [{"type": "Probe", "label": "R"}], "children": [
      {"name": "A", "components": [{"type": "Probe", "label": "A"}],
       "children": [{"name": "A1", "components": [{"type": "Probe", "label": "A1"}]}]},
      {"name": "B", "components": [{"type": "Probe", "label": "B"}]}]},
    {"name": "Keep", "components": [{"type": "Probe", "label": "K"}]}
  ]})");
  Frames(1);
  auto* demolisher = Object(c.host).AddComponent<Demolisher>();
  demolisher->inDisable = c.inDisable;
  demolisher->act = c.act;
  // Tests the first character, so an empty path leaves the Ref unset instead of looking up an
  // object with no name.
  if (*c.target) demolisher->target = &Object(c.target);
  std::vector<engine::Ref<SceneObject>> doomed;
  // Gathers the subtree before anything is destroyed. An object that a callback moves out later,
  // such as /Root/B, is therefore still expected to be gone.
  std::vector<engine::Node*> walk{&Object(*c.destroyed ? c.destroyed : c.target).node()};
  while (!walk.empty()) {
    engine::Node* n = walk.back();
    walk.pop_back();
    doomed.emplace_back(&n->sceneObject());
    for (engine::Node* child : n->children()) walk.push_back(child);
  }
  Journal().clear();
  if (*c.destroyed) {
    engine::Destroy(Object(c.destroyed));
  } else {
    engine::Destroy(*demolisher);
  }
  // More than one frame, so that a destruction asked for inside a callback has time to finish as
  // well.
  Frames(3);

  for (const auto& ref : doomed) EXPECT_FALSE(ref);
  std::vector<std::string> paths;
  for (const engine::Node* root : scene().roots()) CollectPaths(*root, paths);
  EXPECT_EQ(paths, c.survivors);
  // The count also catches an object that the scene still holds but that can no longer be reached
  // from its roots.
  EXPECT_EQ(scene().objectCount(), c.survivors.size());
  for (const std::string& label : c.gone) {
    // Exactly one: zero would mean a skipped callback, two a double teardown when both the test
    // and a callback destroy the same object.
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), label + ".OnDestroy"), 1) << label;
  }
  // The survivors still run.
  if (!c.survivors.empty()) {
    // One frame must add exactly one update, so the survivor was neither dropped from the update
    // loop nor entered twice.
    const auto updates = Object(c.survivors.front()).GetComponent<Probe>()->updates;
    Frames(1);
    EXPECT_EQ(Object(c.survivors.front()).GetComponent<Probe>()->updates, updates + 1);
  }
}

using Act = Demolisher::Act;
// In ChildDestroysItsParentWhileOnlyItDies, for example, the test destroys only A1, whose
// OnDestroy destroys /Root/A; both labels must be journalled once, while /Root, /Root/B and /Keep
// remain. The row names become part of the test names, so they must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, Demolition,
    ::testing::Values(DemolitionCase{"ParentDestroysItsChild",
                                     "/Root",
                                     false,
                                     Act::DestroyTarget,
                                     "/Root/A",
                                     "/Root",
                                     {"/Keep"},
                                     {"R", "A", "A1", "B"}},
                      DemolitionCase{"ParentDisableDestroysAGrandchild",
                                     "/Root",
                                     true,
                                     Act::DestroyTarget,
                                     "/Root/A/A1",
                                     "/Root",
                                     {"/Keep"},
                                     {"R", "A", "A1", "B"}},
                      DemolitionCase{"ChildDestroysTheDyingParent",
                                     "/Root/A/A1",
                                     false,
                                     Act::DestroyTarget,
                                     "/Root",
                                     "/Root",
                                     {"/Keep"},
                                     {"R", "A", "A1", "B"}},
                      DemolitionCase{"ChildDestroysItsParentWhileOnlyItDies",
                                     "/Root/A/A1",
                                     false,
                                     Act::DestroyTarget,
                                     "/Root/A",
                                     "/Root/A/A1",
                                     {"/Root", "/Root/B", "/Keep"},
                                     {"A1", "A"}},
                      DemolitionCase{"ParentDestroysAChildComponent",
                                     "/Root",
                                     true,
                                     Act::DestroyTargetProbe,
                                     "/Root/B",
                                     "/Root",
                                     {"/Keep"},
                                     {"R", "A", "A1", "B"}},
                      DemolitionCase{"DyingObjectDestroysAnotherOne",
                                     "/Root/B",
                                     false,
                                     Act::DestroyTarget,
                                     "/Keep",
                                     "/Root",
                                     {},
                                     {"R", "A", "A1", "B", "K"}},
                      DemolitionCase{"DyingObjectGrowsAChild",
                                     "/Root/A",
                                     false,
                                     Act::AddChild,
                                     "",
                                     "/Root",
                                     {"/Keep"},
                                     {"R", "A", "A1", "B", "L"}},
                      DemolitionCase{"DyingObjectGainsAComponent",
                                     "/Root/A",
                                     true,
                                     Act::AddProbe,
                                     "",
                                     "/Root",
                                     {"/Keep"},
                                     {"R", "A", "A1", "B", "P"}},
                      DemolitionCase{"DyingChildMovesItsSiblingAway",
                                     "/Root/A",
                                     false,
                                     Act::MoveTargetToRoot,
                                     "/Root/B",
                                     "/Root",
                                     {"/Keep"},
                                     {"R", "A", "A1", "B"}},
                      DemolitionCase{"LoneComponentDestroysItsObject",
                                     "/Keep",
                                     false,
                                     Act::DestroyTarget,
                                     "/Keep",
                                     "",
                                     {"/Root", "/Root/A", "/Root/A/A1", "/Root/B"},
                                     {"K"}},
                      DemolitionCase{"LoneComponentDestroysAChild",
                                     "/Root",
                                     true,
                                     Act::DestroyTarget,
                                     "/Root/A",
                                     "",
                                     {"/Root", "/Root/B", "/Keep"},
                                     {"A", "A1"}}),
    [](const ::testing::TestParamInfo<DemolitionCase>& info) { return info.param.name; });

}  // namespace
