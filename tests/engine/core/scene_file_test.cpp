#include <gtest/gtest.h>

#include "tests/engine/core/probes.h"
#include "tests/support/scene_fixture.h"

namespace {

using test::Journal;
using test::Probe;

class SceneFiles : public test::SceneFixture {
 protected:
  SceneFiles() {
    test::RegisterProbes();
    Journal().clear();
  }
};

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
  EXPECT_NEAR(hand.x, 3.0f, 1e-5f);
  EXPECT_NEAR(hand.y, 2.0f, 1e-5f);
  EXPECT_NEAR(hand.z, 3.0f, 1e-5f);
  Journal().clear();
  p.onPoke.Invoke();
  EXPECT_EQ(Journal(), (std::vector<std::string>{"b.Poke", "b.Poke(5)"}));
}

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
  EXPECT_EQ(Object("/Ball1").GetComponent<Probe>()->node.Get(), &Object("/Ball1/Mesh").node());
  EXPECT_EQ(Object("/Ball1").node().position().x, 5.0f);
  EXPECT_EQ(Object("/Ball").GetComponent<Probe>()->count, 1);
  EXPECT_EQ(Object("/Ball/Mesh").GetComponent<test::Marker>()->value, 2);
}

TEST_F(SceneFiles, RunTimePrefabInstancesWakeInTheActiveScene) {
  WriteFile("enemy.json",
            R"({"name": "Enemy", "components": [{"type": "Probe", "label": "enemy"}]})");
  LoadScene(R"({"objects": [{"name": "Holder"}]})");
  engine::SceneObject& e = loader().InstantiatePrefab("enemy.json", &Object("/Holder").node());
  EXPECT_EQ(e.Path(), "/Holder/Enemy");
  EXPECT_EQ(Journal(), (std::vector<std::string>{"enemy.Awake", "enemy.OnEnable"}));
}

struct BadFile {
  const char* name;
  const char* text;
  const char* error;  // the whole expected message after the file name
};

class BadSceneFiles : public SceneFiles, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadSceneFiles, GiveOnePreciseError) {
  const BadFile& c = GetParam();
  WriteFile("prefabs/p.json", R"({"name": "P", "components": [{"type": "Marker"}]})");
  const auto file = WriteFile(std::string(c.name) + ".json", c.text);
  const auto report = loader().Validate(file.string());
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
        BadFile{"bad_layer", R"({"objects": [{"name": "A", "layer": 40}]})",
                ": /A: layer: expected 0..31 or a layer name, got an integer 40"},
        BadFile{"unknown_key", R"({"objects": [{"name": "A", "colour": "red"}]})",
                ": /A: unknown key 'colour'"},
        BadFile{
            "bad_override",
            R"({"objects": [{"prefab": "prefabs/p.json", "overrides": {"Nope:Marker": {"value": 1}}}]})",
            ": /P: overrides.Nope:Marker: the prefab has no child 'Nope'"},
        BadFile{"no_objects", R"({"name": "X"})", ": \"objects\" must be an array of objects"},
        BadFile{"number_overflow", "{\"objects\": [\n {\"name\": \"A\", \"layer\": 1e999}]}",
                ":2:25: malformed JSON: number overflow parsing '1e999'"}));

TEST_F(SceneFiles, EveryErrorOfAFileIsReported) {
  const auto file = WriteFile("many.json", R"({"objects": [
    {"name": "A", "components": [{"type": "Probe", "speed": true, "count": 1.5}, {"type": "Ghost"}]}]})");
  const auto report = loader().Validate(file.string());
  EXPECT_EQ(report.errors.size(), 3u);
  EXPECT_THROW(loader().Load(file.string(), 0), engine::SceneLoadError);
}

TEST_F(SceneFiles, AMissingPrefabNamesTheFile) {
  const auto file = WriteFile("uses.json", R"({"objects": [{"prefab": "prefabs/gone.json"}]})");
  const auto report = loader().Validate(file.string());
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0], "prefabs/gone.json: cannot read the file");
}

}  // namespace
