#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/type_registry.h"

namespace test {

// Every lifecycle call of every probe, in the order they happened: "A.Awake", "B.Update"...
std::vector<std::string>& Journal();

// A behaviour that writes its lifecycle calls into the journal under its `label`.
class Probe : public engine::Behaviour {
 public:
  std::string label = "probe";
  int count = 0;
  float speed = 1.5f;
  bool flag = false;
  engine::Vec3 offset{0.0f};
  std::string text;
  engine::Ref<engine::SceneObject> target;
  engine::Ref<engine::Node> node;
  engine::Ref<Probe> other;
  std::vector<int> numbers;
  engine::SceneEvent onPoke;
  bool throwInUpdate = false;
  int updates = 0;

  void Poke() { Journal().push_back(label + ".Poke"); }
  void PokeWith(int n) { Journal().push_back(label + ".Poke(" + std::to_string(n) + ")"); }

 protected:
  void Awake() override { Journal().push_back(label + ".Awake"); }
  void OnEnable() override { Journal().push_back(label + ".OnEnable"); }
  void Start() override { Journal().push_back(label + ".Start"); }
  void Update() override {
    ++updates;
    if (updates == 1) Journal().push_back(label + ".Update");
    if (throwInUpdate) throw std::runtime_error("probe failure");
  }
  void OnDisable() override { Journal().push_back(label + ".OnDisable"); }
  void OnDestroy() override { Journal().push_back(label + ".OnDestroy"); }
};

// A built-in style component (not a behaviour).
class Marker : public engine::Component {
 public:
  int value = 0;
};

void RegisterProbes();

}  // namespace test
