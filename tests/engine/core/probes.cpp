/*
 * Makes the test components known to the engine's type registry, so scene JSON can name them and
 * their fields, and holds the journal the probes append to.
 */
#include "tests/engine/core/probes.h"

namespace test {

// One list for the whole process: entries of earlier tests stay until somebody clears them.
std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

void RegisterProbes() {
  auto& r = engine::TypeRegistry::Instance();
  // `updates` is not registered, so a scene file cannot set it.
  r.Register<Probe>("Probe")
      .Field("label", &Probe::label)
      .Field("count", &Probe::count)
      .Field("speed", &Probe::speed)
      .Field("flag", &Probe::flag)
      .Field("offset", &Probe::offset)
      .Field("text", &Probe::text)
      .Field("target", &Probe::target)
      .Field("node", &Probe::node)
      .Field("other", &Probe::other)
      .Field("numbers", &Probe::numbers)
      .Field("onPoke", &Probe::onPoke)
      .Field("throwInUpdate", &Probe::throwInUpdate)
      .Action("Poke", &Probe::Poke)
      .Action("PokeWith", &Probe::PokeWith);
  r.Register<Marker>("Marker").Field("value", &Marker::value);
}

}  // namespace test
