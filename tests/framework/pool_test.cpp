/*
 * Exercises Pool, which keeps one store per object type, and PoolWithSO, which keeps a separate
 * list for each id object. Both stores are static and outlive a test, so the fixtures clear them,
 * and pooled objects report their enter and exit calls to the shared Told list for comparison. The
 * factories differ: Pool's returns the object to hand out, while PoolWithSO's must store one under
 * the id, from where it is then taken. The last test drives the sample controller in a real scene
 * with key presses and frames.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/pool/pool.h"
#include "framework/pool/pool_sample.h"
#include "tests/framework/probes.h"
#include "tests/support/scene_fixture.h"

namespace {

using Template::Scripts::Pools::IPoolObject;
using Template::Scripts::Pools::Pool;
using Template::Scripts::Pools::PoolWithSO;
using Strings = std::vector<std::string>;

Strings& Told() {
  static Strings told;
  return told;
}

class Pooled final : public IPoolObject {
 public:
  explicit Pooled(std::string name) : name(std::move(name)) {}
  void OnEnterPool() override { Told().push_back(name + ".enter"); }
  void OnExitPool() override { Told().push_back(name + ".exit"); }
  std::string name;
};
class Other final : public IPoolObject {
 public:
  void OnEnterPool() override {}
  void OnExitPool() override {}
};
struct Id {
  int content = 0;
};
using ById = PoolWithSO<Id, Pooled>;

class Pools : public ::testing::Test {
 protected:
  Pools() {
    Pool<Pooled>::ForceClearAll();
    ById::ForceClearAll();
    Told().clear();
  }
  // The stores hold plain addresses of a, b and made. This body runs before those members are
  // destroyed, so the static stores are emptied while the pointers are still valid.
  ~Pools() override {
    Pool<Pooled>::ForceClearAll();
    ById::ForceClearAll();
  }
  Pooled a{"a"}, b{"b"}, made{"made"};
  // Hands back the same object each time, so a result equal to &made means that the factory was
  // used.
  Pooled* Make() { return &made; }
};

TEST_F(Pools, TheObjectStoredEarliestLeavesFirst) {
  Pool<Pooled>::SetInPool(&a);
  Pool<Pooled>::SetInPool(&b);
  // With a and b stored, the factory is not consulted; a result of &made would show that it was.
  EXPECT_EQ(Pool<Pooled>::GetFromPool([&] { return Make(); }), &a);
  EXPECT_EQ(Pool<Pooled>::GetFromPool([&] { return Make(); }), &b);
  EXPECT_EQ(Told(), (Strings{"a.enter", "b.enter", "a.exit", "b.exit"}));
}

TEST_F(Pools, AnEmptyPoolReturnsTheFactoryObjectUntold) {
  // The factory's object was never in the store, so it gets no OnExitPool, and handing it out does
  // not add it to the count.
  EXPECT_EQ(Pool<Pooled>::GetFromPool([&] { return Make(); }), &made);
  EXPECT_TRUE(Told().empty());
  EXPECT_EQ(Pool<Pooled>::Count(), 0u);
}

TEST_F(Pools, StoringTwiceTellsTwiceButKeepsOneCopy) {
  // OnEnterPool is called on every store, even when the object is already there; only the list
  // ignores the repeat. Two stores therefore give two lines but a count of 1.
  Pool<Pooled>::SetInPool(&a);
  Pool<Pooled>::SetInPool(&a);
  EXPECT_EQ(Told(), (Strings{"a.enter", "a.enter"}));
  EXPECT_EQ(Pool<Pooled>::Count(), 1u);
}

TEST_F(Pools, ForceClearAllForgetsWithoutTellingAndStoresAreIndependent) {
  Other other;
  Pool<Other>::SetInPool(&other);
  Pool<Pooled>::SetInPool(&a);
  // Removes the "a.enter" line, so whatever appears after this would come from ForceClearAll.
  Told().clear();
  Pool<Pooled>::ForceClearAll();
  EXPECT_TRUE(Told().empty());
  EXPECT_EQ(Pool<Pooled>::GetFromPool([&] { return Make(); }), &made);
  // The null factory would reveal it if clearing the Pooled store had emptied this one too. Taking
  // the object out also leaves no pointer to the local in the static store.
  EXPECT_EQ(Pool<Other>::GetFromPool([]() -> Other* { return nullptr; }), &other);
}

TEST_F(Pools, PoolWithSOKeepsOneStorePerIdentityNotPerContent) {
  // Equal content, different addresses: the address is the key, so these get two entries. Storing
  // b under twin a second time adds no third.
  Id first{1}, twin{1};
  ById::SetInPool(&first, &a);
  ById::SetInPool(&twin, &b);
  ById::SetInPool(&twin, &b);
  EXPECT_EQ(ById::EntryCount(), 2u);
  int calls = 0;
  auto fail = [&] { ++calls; };
  EXPECT_EQ(ById::GetFromPool(&twin, fail), &b);
  EXPECT_EQ(ById::GetFromPool(&first, fail), &a);
  EXPECT_EQ(calls, 0);
}

TEST_F(Pools, PoolWithSOAsksTheFactoryOnceAndHandsOutWhatItStored) {
  std::vector<Id> others(64);
  struct Case {
    const char* name;
    bool entryExists;
    std::size_t otherIds;  // the factory also stores under this many new ids first
  } cases[] = {
      {"no entry yet", false, 0},
      {"an emptied entry", true, 0},
      // Many new entries move the store while the id's entry is being served.
      {"an emptied entry, the factory filling other ids too", true, others.size()},
  };
  for (const auto& c : cases) {
    ById::ForceClearAll();
    Told().clear();
    Id id;
    if (c.entryExists) {
      ById::SetInPool(&id, &b);
      // Takes b straight out again, leaving an entry whose list is empty. That is a different
      // state from having no entry, though the outcome must be the same.
      ById::GetFromPool(&id, [] {});
      Told().clear();
    }
    int calls = 0;
    Pooled* got = ById::GetFromPool(&id, [&] {
      ++calls;
      // Adding 64 ids can make the store move its entries, so a reference to this id's entry taken
      // before the factory ran must not be used after it.
      for (std::size_t i = 0; i < c.otherIds; ++i) ById::SetInPool(&others[i], &a);
      ById::SetInPool(&id, &made);
    });
    // In the last case this is 64 times "a.enter", followed by made entering and leaving. The
    // factory's object really passes through the store, unlike with Pool, where it is returned
    // untold.
    Strings told(c.otherIds, "a.enter");
    told.insert(told.end(), {"made.enter", "made.exit"});
    EXPECT_EQ(got, &made) << c.name;
    EXPECT_EQ(calls, 1) << c.name;
    EXPECT_EQ(Told(), told) << c.name;
  }
}

// An engine object destroyed while stored leaves its id's list as good as empty.
TEST_F(Pools, PoolWithSOAsksTheFactoryWhenOnlyDestroyedObjectsAreLeft) {
  class Live final : public engine::Object, public IPoolObject {
   public:
    void OnEnterPool() override {}
    void OnExitPool() override { Told().push_back("live.exit"); }
  };
  using LiveById = PoolWithSO<Id, Live>;
  Id id;
  Live made;
  auto doomed = std::make_unique<Live>();
  LiveById::SetInPool(&id, doomed.get());
  // Destroyed without being taken out first, so the id's list still has an entry for an object
  // that no longer exists.
  doomed.reset();
  int calls = 0;
  EXPECT_EQ(LiveById::GetFromPool(&id,
                                  [&] {
                                    ++calls;
                                    LiveById::SetInPool(&id, &made);
                                  }),
            &made);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Told(), (Strings{"live.exit"}));
  // The fixture does not clear this store, and the id and object in it are locals of this test.
  LiveById::ForceClearAll();
}

TEST_F(Pools, PoolWithSOFailsClearlyWhenTheFactoryStoresNothing) {
  Id id, other;
  // Gives the store an entry under another id, so the failure is shown to concern the requested id
  // and not an empty store.
  ById::SetInPool(&other, &a);
  try {
    ById::GetFromPool(&id, [] {});
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("stored nothing"), std::string::npos);
  }
}

// Pooled engine objects are held weakly: one destroyed while stored is never handed out.
class PoolScene : public test::SceneFixture {
 protected:
  PoolScene() {
    test::fw::RegisterProbes();
    Pool<Template::Samples::Pools::PoolObjectMono>::ForceClearAll();
  }
};

TEST_F(PoolScene, TheSampleHandsOutOnSpaceAndTakesBackTwoSecondsLater) {
  using Template::Samples::Pools::PoolObjectMono;
  LoadScene(R"({"objects": [
    {"name": "Controller", "components": [{"type": "PoolController", "_template": "/Template:PoolObjectMono"}]},
    {"name": "Template", "components": [{"type": "PoolObjectMono"}]}
  ]})");
  // A full press and release over two frames, so that the next call counts as a new press.
  auto released = [&] {
    input().KeyDown(engine::KeyCode::Space);
    Frames(1);
    input().KeyUp(engine::KeyCode::Space);
    Frames(1);
  };
  released();
  std::vector<PoolObjectMono*> copies;
  scene().FindAll(copies);
  ASSERT_EQ(copies.size(), 2u);  // the template and its first copy
  // Relies on FindAll listing the template, which was in the scene first, ahead of its copy.
  PoolObjectMono* copy = copies[1];
  EXPECT_TRUE(copy->sceneObject().activeSelf());
  // Has to outlast the two seconds before the controller takes the copy back; 125 frames do so if
  // a frame lasts at least 16 ms.
  Frames(125);
  EXPECT_FALSE(copy->sceneObject().activeSelf());  // back in the pool, hidden
  EXPECT_EQ(Pool<PoolObjectMono>::Count(), 1u);
  released();
  EXPECT_TRUE(copy->sceneObject().activeSelf());  // the same object again, no new copy
  // Controller, template and one copy. A second copy would make four.
  EXPECT_EQ(scene().objectCount(), 3u);

  // Taken again and returned, then its scene goes: the store must not hand out a dead object.
  Frames(125);
  EXPECT_EQ(Pool<PoolObjectMono>::Count(), 1u);
  engine::Destroy(copy->sceneObject());
  Frames(1);
  // The factory returns null, so a null result means that the destroyed copy was dropped from the
  // store and the factory was asked instead.
  EXPECT_EQ(Pool<PoolObjectMono>::GetFromPool([]() -> PoolObjectMono* { return nullptr; }),
            nullptr);
  engine::Destroy(Object("/Controller"));
  Frames(1);
}

}  // namespace
