/*
 * Loads small JSON scenes and prefabs through the engine's scene loader and checks either the
 * objects that come out or the exact error text. The first tests load text that is valid and look
 * at fields, resolved references, prefab overrides, copies and scene events, with probe components
 * writing their calls into one shared journal. The later ones call Validate, which collects errors
 * in a report, and compare the messages word for word; some also check that Load throws on the
 * same input. Two tables hold the bad inputs, one for mistakes in a scene and one for files with
 * extreme nesting, size or names. A change to a message, a limit or the way a place is written
 * therefore has to be made here as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/engine/core/probes.h"
#include "tests/engine/io/record_probes.h"
#include "tests/support/scene_fixture.h"

namespace {

using engine::SceneLoader;
using records::Gripper;
using test::Journal;
using test::Probe;

// Shared base of the plain tests and of both table fixtures below, so each table row also starts
// with the types registered and an empty journal.
class SceneFiles : public test::SceneFixture {
 protected:
  // The constructor runs for each test, before its body. Types are registered first because scene
  // files name them as strings, and an unregistered name is an error. The journal outlives a
  // single test, so without the clear the exact comparisons would also see entries of earlier
  // tests.
  SceneFiles() {
    records::RegisterRecordProbes();
    Journal().clear();
  }
};

// SetActive is an action of the object itself, so the event entries give "SceneObject" as their
// type where a component action would give the component's type.
TEST_F(SceneFiles, SceneEventsSwitchObjectsOnAndOff) {
  LoadScene(R"({"objects": [
    {"name": "A", "components": [{"type": "Probe", "label": "a", "onPoke": [
      {"target": "/Confetti", "type": "SceneObject", "action": "SetActive", "arg": true},
      {"target": "/Hint", "type": "SceneObject", "action": "SetActive", "arg": false}]}]},
    {"name": "Confetti", "active": false, "components": [{"type": "Probe", "label": "confetti"}]},
    {"name": "Hint", "components": [{"type": "Probe", "label": "hint"}]}
  ]})");
  // Drops what loading has logged, such as the calls of the active probes, so that the comparison
  // below sees the effect of Invoke alone.
  Journal().clear();
  Object("/A").GetComponent<Probe>()->onPoke.Invoke();
  EXPECT_TRUE(Object("/Confetti").activeSelf());
  EXPECT_FALSE(Object("/Hint").activeSelf());
  // Confetti was loaded inactive, so its Awake is held back until this first activation and comes
  // right before OnEnable. Hint was already awake and gets OnDisable. The order is that of the two
  // event entries, and there is no Start because no frame has run.
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"confetti.Awake", "confetti.OnEnable", "hint.OnDisable"}));
}

// Paths inside a record, even one nested in another record's list, start at the object that owns
// the component: "Body/HandL" on Player means /Player/Body/HandL. A leading slash starts at the
// scene root instead, and ".:Probe" is the Probe on the owning object.
TEST_F(SceneFiles, RecordsAndListsOfRecordsResolveFromTheirObject) {
  LoadScene(R"({"objects": [
    {"name": "Player", "components": [
      {"type": "Probe", "label": "p"},
      {"type": "Gripper",
       "grips": [{"hand": "Body/HandL", "used": true}, {"hand": "Body/HandR", "offset": [1, 2, 3], "probe": ".:Probe"}],
       "rig": {"root": "/Player", "grips": [{"hand": "Body"}]}}],
     "children": [{"name": "Body", "children": [{"name": "HandL"}, {"name": "HandR"}]}]}
  ]})");
  const Gripper& g = *Object("/Player").GetComponent<Gripper>();
  // Asserted, not expected, because the lines below index into the list.
  ASSERT_EQ(g.grips.size(), 2u);
  EXPECT_EQ(g.grips[0].hand.Get(), &Object("/Player/Body/HandL").node());
  EXPECT_TRUE(g.grips[0].used);
  EXPECT_EQ(g.grips[0].offset, engine::Vec3(0, 1, 0));  // left out: the construction default
  EXPECT_FALSE(g.grips[0].probe);
  EXPECT_EQ(g.grips[1].hand.Get(), &Object("/Player/Body/HandR").node());
  EXPECT_FALSE(g.grips[1].used);
  EXPECT_EQ(g.grips[1].offset, engine::Vec3(1, 2, 3));
  EXPECT_EQ(g.grips[1].probe->label, "p");
  EXPECT_EQ(g.rig.root.Get(), &Object("/Player"));
  ASSERT_EQ(g.rig.grips.size(), 1u);
  // The grip inside rig follows the same rule as the outer ones: "Body" is looked up from Player.
  EXPECT_EQ(g.rig.grips[0].hand.Get(), &Object("/Player/Body").node());
}

// An override is not merged into the prefab's value. A list, a record or an event given there
// starts again from its construction defaults, and what it leaves out does not fall back to the
// prefab.
TEST_F(SceneFiles, AnOverrideReplacesTheWholeValueOfAField) {
  // The prefab's pending references into its list must not outlive the override that replaces
  // the list (they pointed into freed storage once).
  WriteFile("prefabs/rig.json", R"({"name": "Rig", "components": [{"type": "Gripper",
      "grips": [{"hand": "A", "used": true}],
      "rig": {"root": ".", "grips": [{"hand": "A"}, {"hand": "B"}]},
      "onUse": [{"target": "A", "type": "SceneObject", "action": "SetActive", "arg": false}]}],
    "children": [{"name": "A"}, {"name": "B"}]})");
  LoadScene(R"({"objects": [{"prefab": "prefabs/rig.json", "overrides": {":Gripper": {
      "grips": [{"offset": [0, 0, 5]}, {"hand": "B"}, {}, {}, {}, {}, {}, {}, {}],
      "rig": {"grips": [{"used": true}]},
      "onUse": []}}}]})");
  const Gripper& g = *Object("/Rig").GetComponent<Gripper>();
  // Nine entries replace the prefab's single one, so the new list is longer than the one the
  // prefab's references were first noted for.
  ASSERT_EQ(g.grips.size(), 9u);
  // The prefab's first grip had hand "A" and used true. The override's first grip gives just an
  // offset, so both are back at their defaults.
  EXPECT_FALSE(g.grips[0].hand);
  EXPECT_FALSE(g.grips[0].used);
  EXPECT_EQ(g.grips[0].offset, engine::Vec3(0, 0, 5));
  // A path written in an override resolves from the prefab instance, here /Rig, and not from the
  // scene that holds the override.
  EXPECT_EQ(g.grips[1].hand.Get(), &Object("/Rig/B").node());
  // The prefab set root to "."; the override's rig leaves it out, so the reference is empty.
  EXPECT_FALSE(g.rig.root);
  ASSERT_EQ(g.rig.grips.size(), 1u);
  EXPECT_FALSE(g.rig.grips[0].hand);
  // An empty list counts as a value too: it removes the prefab's event call.
  EXPECT_TRUE(g.onUse.calls.empty());
}

// References into the copied subtree must move to the matching part of the copy, while those
// pointing outside it stay as they are. The scene has both kinds in plain fields, in records, in
// nested records and in event targets, since each of these places has to be visited.
TEST_F(SceneFiles, InstantiatePointsTheCopyAtItsOwnParts) {
  LoadScene(R"({"objects": [
    {"name": "Other"},
    {"name": "Player", "components": [
      {"type": "Probe", "label": "p", "target": "/Other", "node": "Hand", "other": "Hand:Probe",
       "onPoke": [{"target": "Hand", "type": "SceneObject", "action": "SetActive", "arg": false},
                  {"target": "/Other", "type": "SceneObject", "action": "SetActive", "arg": true}]},
      {"type": "Gripper", "self": ".", "grips": [{"hand": "Hand", "probe": ".:Probe"}, {"hand": "/Other"}],
       "rig": {"root": "/Other", "grips": [{"hand": "Hand"}]}}],
     "children": [{"name": "Hand", "components": [{"type": "Probe", "label": "h", "other": "..:Probe"}]}]}
  ]})");
  engine::SceneObject& original = Object("/Player");
  engine::SceneObject& copy = engine::Instantiate(original);
  ASSERT_NE(&copy, &original);
  // Reached through the copy's own node, because the path /Player/Hand is used at the end of the
  // test for the original's hand.
  engine::SceneObject& hand = copy.node().GetChild(0)->sceneObject();
  const Probe& p = *copy.GetComponent<Probe>();
  const Gripper& g = *copy.GetComponent<Gripper>();
  EXPECT_EQ(p.target.Get(), &Object("/Other"));  // outside the copied subtree: unchanged
  EXPECT_EQ(p.node.Get(), &hand.node());
  EXPECT_EQ(p.other.Get(), hand.GetComponent<Probe>());
  // The child points back up at its parent while the parent points down at the child. Neither
  // reference can be moved before both copies exist, so a single pass that fixes each object as it
  // is copied would miss one of them.
  EXPECT_EQ(hand.GetComponent<Probe>()->other.Get(), &p);
  ASSERT_EQ(p.onPoke.calls.size(), 2u);
  // Event targets follow the same rule: the first call now switches the copy's hand, the second
  // still switches the shared /Other.
  EXPECT_EQ(p.onPoke.calls[0].target.Get(), &hand);
  EXPECT_EQ(p.onPoke.calls[1].target.Get(), &Object("/Other"));
  EXPECT_EQ(g.self.Get(), &copy);
  ASSERT_EQ(g.grips.size(), 2u);
  EXPECT_EQ(g.grips[0].hand.Get(), &hand.node());
  EXPECT_EQ(g.grips[0].probe.Get(), &p);
  EXPECT_EQ(g.grips[1].hand.Get(), &Object("/Other").node());
  EXPECT_EQ(g.rig.root.Get(), &Object("/Other"));
  EXPECT_EQ(g.rig.grips[0].hand.Get(), &hand.node());
  // The original still names its own parts.
  EXPECT_EQ(original.GetComponent<Gripper>()->grips[0].hand.Get(), &Object("/Player/Hand").node());
}

// One scene that sets most kinds of field at once. The "/B" references are written in A, before B
// appears in the file, so they can be resolved only after the objects have been created.
TEST_F(SceneFiles, FieldsTransformsReferencesAndEventsAreApplied) {
  LoadScene(R"({"name": "Sample", "objects": [
    {"name": "A", "tag": "Player", "layer": "UI", "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": 2},
     "components": [{"type": "Probe", "label": "a", "count": 4, "speed": 2.5, "flag": true, "offset": [1, 0, -1],
                     "text": "hi", "target": "/B", "node": "Hand", "other": "/B:Probe", "numbers": [3, 1, 2],
                     "onPoke": [{"target": "/B", "type": "Probe", "action": "Poke"},
                                {"target": "/B", "type": "Probe", "action": "PokeWith", "arg": 5}]}],
     "children": [{"name": "Hand", "transform": {"position": [0, 0, 1]}}]},
    {"name": "B", "components": [{"type": "Probe", "label": "b"}]}
  ]})");
  EXPECT_EQ(scene().name(), "Sample");
  engine::SceneObject& a = Object("/A");
  EXPECT_EQ(a.tag(), "Player");
  // The file gives the layer by name, and the object holds its number.
  EXPECT_EQ(a.layer(), 5);
  Probe& p = *a.GetComponent<Probe>();
  EXPECT_EQ(p.count, 4);
  EXPECT_FLOAT_EQ(p.speed, 2.5f);
  EXPECT_TRUE(p.flag);
  EXPECT_EQ(p.offset, engine::Vec3(1, 0, -1));
  EXPECT_EQ(p.text, "hi");
  EXPECT_EQ(p.target.Get(), &Object("/B"));
  EXPECT_EQ(p.node.Get(), &Object("/A/Hand").node());
  EXPECT_EQ(p.other->label, "b");
  EXPECT_EQ(p.numbers, (std::vector<int>{3, 1, 2}));
  // The child sits one unit along the parent's forward, which is turned to +X and scaled by 2.
  const engine::Vec3 hand = Object("/A/Hand").node().position();
  // The child's (0, 0, 1) is scaled to (0, 0, 2), turned 90 degrees about Y to (2, 0, 0) and moved
  // by the parent's (1, 2, 3), which gives (3, 2, 3). The rotation is computed in floats, hence
  // the tolerance.
  EXPECT_NEAR(hand.x, 3.0f, 1e-5f);
  EXPECT_NEAR(hand.y, 2.0f, 1e-5f);
  EXPECT_NEAR(hand.z, 3.0f, 1e-5f);
  Journal().clear();
  p.onPoke.Invoke();
  // The calls run in file order, and the "arg" of the second reaches the method as an integer.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"b.Poke", "b.Poke(5)"}));
}

// Override keys are a path from the prefab's root and a component type: ":Probe" is on the root
// itself, "Mesh:Marker" on its child. The second instance has neither a name nor overrides, so it
// shows what the prefab gives by itself.
TEST_F(SceneFiles, PrefabInstancesTakeOverridesAndResolveTheirOwnPaths) {
  WriteFile(
      "prefabs/ball.json",
      R"({"name": "Ball", "components": [{"type": "Probe", "label": "ball", "count": 1, "node": "Mesh"}],
                                     "children": [{"name": "Mesh", "components": [{"type": "Marker", "value": 2}]}]})");
  LoadScene(R"({"objects": [
    {"prefab": "prefabs/ball.json", "name": "Ball1", "transform": {"position": [5, 0, 0]},
     "overrides": {":Probe": {"count": 9}, "Mesh:Marker": {"value": 7}}},
    {"prefab": "prefabs/ball.json"}
  ]})");
  EXPECT_EQ(Object("/Ball1").GetComponent<Probe>()->count, 9);
  EXPECT_EQ(Object("/Ball1/Mesh").GetComponent<test::Marker>()->value, 7);
  // "node" is written as "Mesh" in the prefab, and each instance has to find its own child by it,
  // even when the instance is renamed.
  EXPECT_EQ(Object("/Ball1").GetComponent<Probe>()->node.Get(), &Object("/Ball1/Mesh").node());
  EXPECT_EQ(Object("/Ball1").node().position().x, 5.0f);
  // The unnamed instance takes the prefab's name, Ball. Its values are still 1 and 2, so the first
  // instance's overrides have not leaked into the prefab's data.
  EXPECT_EQ(Object("/Ball").GetComponent<Probe>()->count, 1);
  EXPECT_EQ(Object("/Ball/Mesh").GetComponent<test::Marker>()->value, 2);
}

TEST_F(SceneFiles, RunTimePrefabInstancesWakeInTheActiveScene) {
  WriteFile("enemy.json",
            R"({"name": "Enemy", "components": [{"type": "Probe", "label": "enemy"}]})");
  LoadScene(R"({"objects": [{"name": "Holder"}]})");
  // The second argument becomes the parent of the new object, as the path checked next shows.
  engine::SceneObject& e = loader().InstantiatePrefab("enemy.json", &Object("/Holder").node());
  EXPECT_EQ(e.Path(), "/Holder/Enemy");
  // The journal needs no clearing after the load because Holder carries no probe. Awake and
  // OnEnable have run by the time InstantiatePrefab returns; Start is absent, as no frame has run.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"enemy.Awake", "enemy.OnEnable"}));
}

// A row of the table of scene mistakes, each made to give exactly one error.
struct BadFile {
  // Serves as both the test name's suffix and the scene file's stem, so it must be unique in the
  // table and hold just letters, digits and underscores.
  const char* name;
  const char* text;
  const char* error;  // the whole expected message after the file name
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadFile. Without it a row would be printed as raw bytes.
void PrintTo(const BadFile& c, std::ostream* os) {
  *os << c.name;
}

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base next to the one SceneFiles already has.
class BadSceneFiles : public SceneFiles, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadSceneFiles, GiveOnePreciseError) {
  const BadFile& c = GetParam();
  // Needed by the bad_override row, whose instance is unnamed and so is reported under the
  // prefab's name, /P. The file is written for the other rows too, where it has no effect.
  WriteFile("prefabs/p.json", R"({"name": "P", "components": [{"type": "Marker"}]})");
  const auto file = WriteFile(std::string(c.name) + ".json", c.text);
  const auto report = loader().Validate(file.string());
  // Must stop the test on failure, since errors[0] is read next. An extra error would mean that
  // one mistake is reported twice.
  ASSERT_EQ(report.errors.size(), 1u) << ::testing::PrintToString(report.errors);
  EXPECT_EQ(report.errors[0], file.string() + c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadSceneFiles,
    ::testing::Values(
        BadFile{"malformed", "{\"objects\": [\n  {\"name\": \"A\",}\n]}",
                ":2:16: malformed JSON: syntax error while parsing object key - unexpected '}'; "
                "expected string literal"},
        BadFile{"unknown_type",
                R"({"objects": [{"name": "A", "components": [{"type": "Rigidbodyy"}]}]})",
                ": /A: unknown component type 'Rigidbodyy'"},
        BadFile{"unknown_field",
                R"({"objects": [{"name": "A", "components": [{"type": "Probe", "sped": 1}]}]})",
                ": /A: Probe: unknown field 'sped'"},
        BadFile{
            "wrong_type",
            R"({"objects": [{"name": "A", "components": [{"type": "Probe", "speed": "fast"}]}]})",
            ": /A: Probe.speed: expected a number, got a string \"fast\""},
        BadFile{
            "int_overflow",
            R"({"objects": [{"name": "A", "components": [{"type": "Probe", "count": 3000000000}]}]})",
            ": /A: Probe.count: expected a 32-bit integer, got an integer 3000000000"},
        BadFile{
            "vector_size",
            R"({"objects": [{"name": "A", "components": [{"type": "Probe", "offset": [1, 2]}]}]})",
            ": /A: Probe.offset: expected an array of 3 numbers, got an array [1,2]"},
        BadFile{
            "unresolved",
            R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Probe", "target": "/Nowhere/X"}]}]}]})",
            ": /A/B: Probe.target: no object at '/Nowhere/X'"},
        BadFile{
            "missing_component",
            R"({"objects": [{"name": "A", "components": [{"type": "Probe", "other": "/A:Marker"}]}]})",
            ": /A: Probe.other: '/A' has no Marker"},
        BadFile{
            "no_such_component",
            R"({"objects": [{"name": "A", "components": [{"type": "Probe", "other": "/B"}]}, {"name": "B"}]})",
            ": /A: Probe.other: '/B' has no component of the field's type"},
        BadFile{
            "bad_action",
            R"({"objects": [{"name": "A", "components": [{"type": "Probe", "onPoke": [{"target": "/A", "type": "Probe", "action": "Jump"}]}]}]})",
            ": /A: Probe.onPoke[0]: Probe has no scene action 'Jump'"},
        BadFile{
            "bad_arg",
            R"({"objects": [{"name": "A", "components": [{"type": "Probe", "onPoke": [{"target": "/A", "type": "Probe", "action": "PokeWith", "arg": "x"}]}]}]})",
            ": /A: Probe.onPoke[0]: Probe.PokeWith takes an integer \"arg\", got a string \"x\""},
        BadFile{
            "set_active_arg",
            R"({"objects": [{"name": "A", "components": [{"type": "Probe", "onPoke": [{"target": "/A", "type": "SceneObject", "action": "SetActive", "arg": 1}]}]}]})",
            ": /A: Probe.onPoke[0]: SceneObject.SetActive takes a boolean \"arg\", got an integer "
            "1"},
        BadFile{
            "set_active_missing_arg",
            R"({"objects": [{"name": "A", "components": [{"type": "Probe", "onPoke": [{"target": "/A", "type": "SceneObject", "action": "SetActive"}]}]}]})",
            ": /A: Probe.onPoke[0]: SceneObject.SetActive takes a boolean \"arg\", got null"},
        BadFile{
            "object_action",
            R"({"objects": [{"name": "A", "components": [{"type": "Probe", "onPoke": [{"target": "/A", "type": "SceneObject", "action": "Toggle"}]}]}]})",
            ": /A: Probe.onPoke[0]: SceneObject has no scene action 'Toggle' (it has SetActive)"},
        BadFile{
            "record_unknown_field",
            R"({"objects": [{"name": "A", "components": [{"type": "Gripper", "grips": [{}, {"hnd": "."}]}]}]})",
            ": /A: Gripper.grips[1]: unknown field 'hnd' (records::Grip has hand, used, offset, "
            "probe)"},
        BadFile{
            "record_wrong_type",
            R"({"objects": [{"name": "A", "components": [{"type": "Gripper", "grips": [{"used": 1}]}]}]})",
            ": /A: Gripper.grips[0].used: expected a boolean, got an integer 1"},
        BadFile{"record_not_object",
                R"({"objects": [{"name": "A", "components": [{"type": "Gripper", "rig": [1]}]}]})",
                ": /A: Gripper.rig: expected an object of records::Rig fields, got an array [1]"},
        BadFile{
            "record_unresolved",
            R"({"objects": [{"name": "A", "components": [{"type": "Gripper", "grips": [{}, {"hand": "Body/HandL"}]}]}]})",
            ": /A: Gripper.grips[1].hand: no object at 'Body/HandL'"},
        BadFile{
            "nested_record_unresolved",
            R"({"objects": [{"name": "A", "components": [{"type": "Gripper", "rig": {"grips": [{"probe": ".:Marker"}]}}]}]})",
            ": /A: Gripper.rig.grips[0].probe: '/A' has no Marker"},
        BadFile{"bad_layer", R"({"objects": [{"name": "A", "layer": 40}]})",
                ": /A: layer: expected 0..31 or a layer name, got an integer 40"},
        BadFile{"unknown_key", R"({"objects": [{"name": "A", "colour": "red"}]})",
                ": /A: unknown key 'colour'"},
        BadFile{
            "bad_override",
            R"({"objects": [{"prefab": "prefabs/p.json", "overrides": {"Nope:Marker": {"value": 1}}}]})",
            ": /P: overrides.Nope:Marker: the prefab has no child 'Nope'"},
        BadFile{
            "float_range",
            R"({"objects": [{"name": "A", "components": [{"type": "Probe", "speed": 1e300}]}]})",
            ": /A: Probe.speed: expected a number within the float range, got a number 1e+300"},
        BadFile{"position_range",
                R"({"objects": [{"name": "A", "transform": {"position": [1e300, 0, 0]}}]})",
                ": /A: transform.position: expected numbers within the float range, got an array "
                "[1e+300,0,0]"},
        BadFile{"no_objects", R"({"name": "X"})", ": \"objects\" must be an array of objects"},
        BadFile{"number_overflow", "{\"objects\": [\n {\"name\": \"A\", \"layer\": 1e999}]}",
                ":2:25: malformed JSON: number overflow parsing '1e999'"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// Validate goes on after an error. The three are a boolean for speed, a fraction for the integer
// count, and the unknown type Ghost. Load turns the same file down with an exception.
TEST_F(SceneFiles, EveryErrorOfAFileIsReported) {
  const auto file = WriteFile("many.json", R"({"objects": [
    {"name": "A", "components": [{"type": "Probe", "speed": true, "count": 1.5}, {"type": "Ghost"}]}]})");
  const auto report = loader().Validate(file.string());
  EXPECT_EQ(report.errors.size(), 3u);
  EXPECT_THROW(loader().Load(file.string(), 0), engine::SceneLoadError);
}

// A missing prefab does not end the check: three are reported from one pass, in file order. Places
// in a list count from zero, so "objects[1]" is the entry right after A.
TEST_F(SceneFiles, AMissingPrefabNamesTheFile) {
  // A named instance by its path, an unnamed one by its place in its list.
  const auto file = WriteFile("uses.json", R"({"objects": [{"name": "A"},
      {"prefab": "gone1.json"}, {"name": "Enemy", "prefab": "gone2.json"},
      {"name": "B", "children": [{"name": "C"}, {"prefab": "gone3.json"}]}]})");
  const auto report = loader().Validate(file.string());
  const auto gone = [&](const std::string& at, const std::string& prefab) {
    return file.string() + ": " + at + ": prefab: " + prefab +
           ": cannot read the file: no such file";
  };
  EXPECT_EQ(report.errors, (std::vector<std::string>{gone("objects[1]", "gone1.json"),
                                                     gone("/Enemy", "gone2.json"),
                                                     gone("/B: children[1]", "gone3.json")}));
}

// Files made to hurt: each gives one placed error (and never a crash or an escaping exception).
struct HostileFile {
  // Like BadFile's name, this becomes part of the test name and the stem of the scene file.
  const char* name;
  // Null when the scene text needs no other file.
  std::function<void(const test::TempDir&)> write;  // writes what the scene needs beside it
  // A std::string because several rows are built at run time and one holds a NUL byte, which would
  // cut a C string short.
  std::string text;
  std::string error;  // the message; one starting with ':' follows the scene file's name
};

void PrintTo(const HostileFile& c, std::ostream* os) {
  *os << c.name;
}

class HostileSceneFiles : public SceneFiles, public ::testing::WithParamInterface<HostileFile> {};

// Unlike the test for BadFile, this one also checks that Validate does not throw, since its
// promise is to return a report even for such input.
TEST_P(HostileSceneFiles, GiveOnePlacedError) {
  const HostileFile& c = GetParam();
  if (c.write) c.write(dir());
  const auto file = WriteFile(std::string(c.name) + ".json", c.text);
  SceneLoader::Report report;
  ASSERT_NO_THROW(report = loader().Validate(file.string()));
  ASSERT_EQ(report.errors.size(), 1u) << ::testing::PrintToString(report.errors);
  // An error found while reading a prefab's contents begins with the prefab's path as it was
  // referenced, such as "deep.json:1:265", and is compared as it stands. The expected text must
  // not be empty, because front() reads its first character.
  EXPECT_EQ(report.errors[0], c.error.front() == ':' ? file.string() + c.error : c.error);
}

// Zero times gives an empty string.
std::string Repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Builds one chain of objects, each the sole child of the one before; the innermost has an empty
// children list. The openings are all written first and then as many closings, so the result is
// valid JSON at each depth.
std::string NestedObjects(int depth) {
  return Repeated(R"({"name": "A", "children": [)", depth) + Repeated("]}", depth);
}

// Writes fan/0.json up to fan/(files - 1).json. The last is a plain Leaf without references, so
// the chain ends and is stopped by its size, not by a missing file or a loop.
void Fanout(const test::TempDir& dir, int files) {
  // Each prefab holds two instances of the next: 2^files objects if nothing stops it.
  for (int i = 0; i < files; ++i) {
    const std::string next = "fan/" + std::to_string(i + 1) + ".json";
    dir.Write("fan/" + std::to_string(i) + ".json",
              i + 1 == files ? R"({"name": "Leaf"})"
                             : R"({"name": "N", "children": [{"prefab": ")" + next +
                                   R"("}, {"prefab": ")" + next + R"("}]})");
  }
}

// In deep_value five levels are open before the numbers, which start after 71 characters; the
// 252nd bracket opens level 257, at column 71 + 252 = 323. In fan_out 26 files would give 2^26 - 1
// = 67108863 objects; counted parent first, number 100001 is an instance of fan/22.json, 23 names
// deep. deep_objects nests 70 and is refused at the 65th, so its path has 65 parts. after_nul
// passes its length explicitly, or the string would end at the NUL in column 16 and look valid.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileSceneFiles,
    ::testing::Values(
        HostileFile{"deep_value", nullptr,
                    R"({"objects": [{"name": "A", "components": [{"type": "Probe", "numbers": )" +
                        std::string(60000, '[') + std::string(60000, ']') + "}]}]}",
                    ":1:323: malformed JSON: arrays and objects nest deeper than 256 levels"},
        HostileFile{
            "deep_prefab",
            [](const test::TempDir& d) {
              // The text before the brackets is 9 characters long and opens one level, so the
              // 256th bracket opens level 257, at column 9 + 256 = 265. The depth limit is reached
              // long before the missing closing brackets could matter.
              d.Write("deep.json", "{\"name\": " + std::string(1000, '[') + "}");
            },
            R"({"objects": [{"prefab": "deep.json"}]})",
            "deep.json:1:265: malformed JSON: arrays and objects nest deeper than 256 levels"},
        HostileFile{"fan_out", [](const test::TempDir& d) { Fanout(d, 26); },
                    R"({"objects": [{"prefab": "fan/0.json"}]})",
                    ": more than 100000 objects in one scene (prefabs that include each other?), "
                    "refused at fan/22.json: /N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N/N"},
        HostileFile{
            "self_prefab",
            [](const test::TempDir& d) {
              // The loop runs through two files, and this reference is spelled with "./" in it.
              // The error is placed in b.json, whose reference closes the loop, and shows that
              // file's path as written here.
              d.Write("loop/a.json", R"({"name": "A", "children": [{"prefab": "loop/./b.json"}]})");
              d.Write("loop/b.json", R"({"name": "B", "children": [{"prefab": "loop/a.json"}]})");
            },
            R"({"objects": [{"prefab": "loop/a.json"}]})",
            "loop/./b.json: /A/B: children[0]: prefab: 'loop/a.json' includes itself"},
        HostileFile{"long_prefab_path", nullptr,
                    R"({"objects": [{"name": "A", "prefab": ")" + std::string(300, 'p') + R"("}]})",
                    ": /A: prefab: " + std::string(300, 'p') +
                        ": cannot read the file: File name too long"},
        HostileFile{"folder_prefab",
                    [](const test::TempDir& d) {
                      // A folder bearing the prefab's name must be reported as a folder, not as a
                      // missing file or as malformed JSON.
                      std::filesystem::create_directories(d.path() / "room.json");
                    },
                    R"({"objects": [{"name": "A", "prefab": "room.json"}]})",
                    ": /A: prefab: room.json: cannot read the file: it is a folder"},
        HostileFile{"deep_objects", nullptr, R"({"objects": [)" + NestedObjects(70) + "]}",
                    ": " + Repeated("/A", 65) + ": objects nest more than 64 deep"},
        HostileFile{"scene_name", nullptr, R"({"name": ["Level"], "objects": []})",
                    ": name: expected a string, got an array [\"Level\"]"},
        HostileFile{"duplicate_key", nullptr,
                    "{\"objects\": [\n  {\"name\": \"A\", \"active\": true, \"active\": false}]}",
                    ":2:33: malformed JSON: the key \"active\" appears twice in one object"},
        HostileFile{"after_nul", nullptr, std::string("{\"objects\": []}\0{\"objects\": 5}", 31),
                    ":1:16: malformed JSON: unexpected NUL byte"}),
    [](const ::testing::TestParamInfo<HostileFile>& info) { return std::string(info.param.name); });

// Covers the scene path itself, where the rows above cover a prefab named inside a scene. The
// message has no object path, because nothing has been read yet.
TEST_F(SceneFiles, AFolderOrABadNameInPlaceOfASceneSaysSo) {
  // An empty scene is loaded first so that the InstantiatePrefab calls below run with a scene in
  // place.
  LoadScene(R"({"objects": []})");
  std::filesystem::create_directories(dir().path() / "level.json");
  const std::string cases[][2] = {
      {(dir().path() / "level.json").string(), ": cannot read the file: it is a folder"},
      {(dir().path() / std::string(300, 's')).string(),
       ": cannot read the file: File name too long"},
  };
  // The same path goes through all three ways in: Validate returns the reason in its report, while
  // Load and InstantiatePrefab throw SceneLoadError. The name of 300 characters is over the 255
  // bytes that common file systems allow for one name, so the system refuses it before looking for
  // a file.
  for (const auto& [path, reason] : cases) {
    SceneLoader::Report report;
    ASSERT_NO_THROW(report = loader().Validate(path));
    EXPECT_EQ(report.errors, std::vector<std::string>{path + reason});
    EXPECT_THROW(loader().Load(path, 0), engine::SceneLoadError);
    EXPECT_THROW(loader().InstantiatePrefab(path), engine::SceneLoadError);
  }
}

}  // namespace
