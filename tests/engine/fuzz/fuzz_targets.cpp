#include "tests/engine/fuzz/fuzz_targets.h"

#include <stdexcept>
#include <string>

#include "engine/io/scene_loader.h"
#include "engine/platform/preferences.h"
#include "tests/engine/core/probes.h"

namespace fuzz {

// Records inside records and lists, for the fuzzer to reach the record reader.
struct Grip {
  engine::Ref<engine::Node> hand;
  bool used = false;
  std::vector<engine::Ref<test::Probe>> probes;
};
struct Rig {
  engine::Ref<engine::SceneObject> root;
  std::vector<Grip> grips;
};
class Gripper : public engine::Component {
 public:
  std::vector<Grip> grips;
  Rig rig;
};

}  // namespace fuzz

ENGINE_RECORD_FIELD(fuzz::Grip, .Field("hand", &fuzz::Grip::hand)
                                    .Field("used", &fuzz::Grip::used)
                                    .Field("probes", &fuzz::Grip::probes))
ENGINE_RECORD_FIELD(fuzz::Rig, .Field("root", &fuzz::Rig::root).Field("grips", &fuzz::Rig::grips))

int FuzzSceneFile(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    test::RegisterProbes();
    engine::TypeRegistry::Instance()
        .Register<fuzz::Gripper>("Gripper")
        .Field("grips", &fuzz::Gripper::grips)
        .Field("rig", &fuzz::Gripper::rig);
    return true;
  }();
  (void)registered;
  const std::string text(reinterpret_cast<const char*>(data), size);
  engine::SceneLoader loader("/nonexistent-assets");
  try {
    loader.LoadText(text, "fuzz.json");
  } catch (const engine::SceneLoadError& e) {
    // Every failure must say where: the file name starts the message.
    if (std::string(e.what()).rfind("fuzz.json", 0) != 0 &&
        std::string(e.what()).find(": cannot read the file") == std::string::npos) {
      throw std::logic_error(std::string("error without a place: ") + e.what());
    }
  }
  return 0;
}

int FuzzPreferences(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const auto values = engine::ParsePreferences(text, "prefs.json");
    // What parses must survive a write and a read unchanged.
    if (engine::ParsePreferences(engine::FormatPreferences(values), "prefs.json") != values) {
      throw std::logic_error("preferences do not round-trip");
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
