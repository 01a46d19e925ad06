/*
 * Feeds raw bytes, taken as one text, to the scene loader and to the preferences parser. Input
 * they refuse is an expected outcome and ends in a return of 0. A broken promise leaves as a
 * std::logic_error, which neither function catches.
 */
#include "tests/engine/fuzz/fuzz_targets.h"

#include <stdexcept>
#include <string>

#include "engine/io/scene_loader.h"
#include "engine/platform/preferences.h"
#include "tests/engine/io/record_probes.h"

int FuzzSceneFile(const std::uint8_t* data, std::size_t size) {
  // The static initialiser registers the types once per process, not once per input.
  static const bool registered = (records::RegisterRecordProbes(), true);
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
      // Not a std::runtime_error, so the handler below lets it out.
      throw std::logic_error("preferences do not round-trip");
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
