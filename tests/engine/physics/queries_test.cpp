// Ray queries: what a ray finds, in order, also while time is frozen and through filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "tests/engine/physics/physics_fixture.h"

namespace physics_test {
namespace {

TEST_F(PhysicsTest, RaycastAllSeesTriggersSortsAndSkipsLayerTwoAndInactive) {
  LoadScene(kRayRow);
  const auto hits = engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1));
  ASSERT_EQ(Names(hits), (std::vector<std::string>{"Trigger", "Near", "Far"}));
  EXPECT_NEAR(hits[0].distance, 3.5f, 1e-3f);  // sphere radius 0.5 around z = 3, from z = -1
  EXPECT_NEAR(hits[0].point.z, 2.5f, 1e-3f);
  EXPECT_NEAR(hits[0].normal.z, -1.0f, 1e-3f);
  EXPECT_NEAR(hits[1].distance, 6.5f, 1e-3f);
  EXPECT_NEAR(hits[2].distance, 9.5f, 1e-3f);
  EXPECT_EQ(Names(engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1), 5.0f)),
            std::vector<std::string>{"Trigger"});
  // An explicit mask with layer 2 finds it; a mask without layer 0 finds nothing else.
  EXPECT_EQ(Names(engine::Physics::RaycastAll(engine::Ray{Vec3(0, 0, -1), Vec3(0, 0, 1)},
                                              engine::Physics::kInfinity, 1u << 2)),
            std::vector<std::string>{"IgnoreRaycast"});
}

TEST_F(PhysicsTest, RaySeesANodeMovedWhileTimeIsFrozen) {
  LoadScene(kRayRow);
  Frames(1);
  engine::Time::SetTimeScale(0.0f);
  Object("/Aside").node().SetPosition(Vec3(0, 0, 1));
  Object("/Near").node().SetPosition(Vec3(0, 5, 6));
  Frames(1);
  EXPECT_EQ(Names(engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1))),
            (std::vector<std::string>{"Aside", "Trigger", "Far"}));
  Object("/Hidden").SetActive(true);
  EXPECT_EQ(Names(engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1))),
            (std::vector<std::string>{"Aside", "Trigger", "Hidden", "Far"}));
}

// A hand is a collider on a child of the body it belongs to; dragged in the freeze, it must be
// found where it is now, not only once a physics step has run.
TEST_F(PhysicsTest, RaySeesAChildColliderOfABodyMovedWhileTimeIsFrozen) {
  LoadScene(R"({"objects": [{"name": "Character", "components": [
      {"type": "RigidBody", "isKinematic": true, "useGravity": false}],
     "children": [{"name": "Hand", "transform": {"position": [30, 0, 0]},
                   "components": [{"type": "SphereCollider", "radius": 0.1}]}]}]})");
  Frames(5);  // the body has been stepped where it stands
  engine::Time::SetTimeScale(0.0f);
  Object("/Character/Hand").node().SetPosition(Vec3(0, 0, 5));
  EXPECT_EQ(Names(engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1))),
            std::vector<std::string>{"Hand"});
  Object("/Character/Hand").node().SetPosition(Vec3(-30, 0, 5));
  EXPECT_TRUE(engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1)).empty());
}

// Accepts the colliders of the named objects (all of them when none is named).
struct NameFilter final : engine::RaycastFilter {
  std::vector<std::string> names;
  bool Accepts(const engine::Collider& c) const override {
    return names.empty() || std::find(names.begin(), names.end(), c.name()) != names.end();
  }
};

// Rays of a batch test only what their filter accepted; they find exactly what the same rays
// find one by one, and a later batch sees what changed since the last.
TEST_F(PhysicsTest, FilteredRaysOfABatchFindWhatTheSameRaysFindAlone) {
  LoadScene(kRayRow);
  Frames(1);
  const std::vector<std::vector<std::string>> filters = {
      {}, {"Near"}, {"Trigger", "Far"}, {"Aside"}, {"IgnoreRaycast", "Near"}, {"Hidden"}};
  const std::vector<engine::Ray> rays = {{Vec3(0, 0, -1), Vec3(0, 0, 1)},
                                         {Vec3(0, 0, 20), Vec3(0, 0, -1)},
                                         {Vec3(0, -3, 6), Vec3(0, 1, 0)},
                                         {Vec3(-3, 0, 6), Vec3(1, 0, 0)},
                                         {Vec3(5, 0, 0), Vec3(0, 0, 1)}};
  const auto check = [&] {
    for (const std::uint32_t mask : {engine::Physics::kDefaultRaycastLayers, ~0u}) {
      for (const auto& names : filters) {
        NameFilter filter;
        filter.names = names;
        std::vector<std::vector<engine::RaycastHit>> alone(rays.size());
        for (std::size_t i = 0; i < rays.size(); ++i) {
          engine::Physics::RaycastAll(rays[i], alone[i], filter, 30.0f, mask);
        }
        const engine::Physics::QueryBatch batch;
        for (std::size_t i = 0; i < rays.size(); ++i) {
          std::vector<engine::RaycastHit> hits;
          engine::Physics::RaycastAll(rays[i], hits, filter, 30.0f, mask);
          ASSERT_EQ(Names(hits), Names(alone[i])) << "ray " << i << ", mask " << mask;
          for (std::size_t h = 0; h < hits.size(); ++h) {
            EXPECT_NEAR(hits[h].distance, alone[i][h].distance, 1e-4f);
          }
        }
      }
    }
  };
  check();
  Object("/Hidden").SetActive(true);
  Object("/Near").node().SetPosition(Vec3(0, 0, 1));
  check();
  // One filter, two batches: the second finds the box shown in between.
  NameFilter hidden;
  hidden.names = {"Hidden"};
  std::vector<engine::RaycastHit> hits;
  Object("/Hidden").SetActive(false);
  {
    const engine::Physics::QueryBatch batch;
    engine::Physics::RaycastAll(rays[0], hits, hidden);
    EXPECT_TRUE(hits.empty());
  }
  Object("/Hidden").SetActive(true);
  {
    const engine::Physics::QueryBatch batch;
    engine::Physics::RaycastAll(rays[0], hits, hidden);
    EXPECT_EQ(Names(hits), std::vector<std::string>{"Hidden"});
  }
}

// Accepts what its tag names, and notes the tag of each collider it was asked about.
struct TagFilter final : engine::RaycastFilter {
  std::string wanted;
  mutable std::vector<std::string> asked;
  std::string_view tag() const override { return wanted; }
  bool Accepts(const engine::Collider& c) const override {
    asked.push_back(c.sceneObject().tag());
    return c.sceneObject().CompareTag(wanted);
  }
};

// A filter naming a tag is asked about the colliders with that tag alone, and its batches see
// tags set, colliders shown and hidden, and colliders added since the last batch.
TEST_F(PhysicsTest, TaggedFilterOfABatchSeesWhatCarriesTheTagNow) {
  LoadScene(kRayRow);
  Frames(1);
  const engine::Ray ray{Vec3(0, 0, -1), Vec3(0, 0, 1)};
  TagFilter player;
  player.wanted = "Player";
  const auto batch = [&] {
    player.asked.clear();
    std::vector<engine::RaycastHit> hits;
    const engine::Physics::QueryBatch batch;
    engine::Physics::RaycastAll(ray, hits, player, 30.0f);
    for (const std::string& tag : player.asked) EXPECT_EQ(tag, "Player");
    return Names(hits);
  };
  EXPECT_TRUE(batch().empty());
  EXPECT_TRUE(player.asked.empty());
  Object("/Near").SetTag("Player");
  Object("/Far").SetTag("Player");
  EXPECT_EQ(batch(), (std::vector<std::string>{"Near", "Far"}));
  Object("/Trigger").SetTag("Player");
  Object("/Far").SetTag("Untagged");
  EXPECT_EQ(batch(), (std::vector<std::string>{"Trigger", "Near"}));
  Object("/Hidden").SetTag("Player");
  EXPECT_EQ(batch(), (std::vector<std::string>{"Trigger", "Near"}));
  Object("/Hidden").SetActive(true);
  EXPECT_EQ(batch(), (std::vector<std::string>{"Trigger", "Near", "Hidden"}));
  Object("/Near").SetActive(false);
  EXPECT_EQ(batch(), (std::vector<std::string>{"Trigger", "Hidden"}));
  engine::SceneObject& added = scene().CreateObject("Added");
  added.SetTag("Player");
  added.node().SetPosition(Vec3(0, 0, 1));
  added.AddComponent<engine::BoxCollider>();
  EXPECT_EQ(batch(), (std::vector<std::string>{"Added", "Trigger", "Hidden"}));
  // The tag an object already has, set again (each copy an Instantiate makes does), is no change
  // that would make the next batch list the colliders by tag again.
  const std::uint64_t changes = engine::SceneObject::tagChanges();
  added.SetTag("Player");
  Object("/Far").SetTag("Untagged");
  EXPECT_EQ(engine::SceneObject::tagChanges(), changes);
  EXPECT_EQ(batch(), (std::vector<std::string>{"Added", "Trigger", "Hidden"}));
}

}  // namespace
}  // namespace physics_test
