/*
 * Holds the journal and the component types that tests load into scenes by registered name.
 * Injectable's two start hooks write to the journal first, then may activate another object and
 * then may throw, so one list shows the order of starts, including one that fails. RegisterProbes
 * has to run before a scene that names these types is loaded. The journal lives as long as the
 * process, so a test that compares its whole content must clear it first.
 */
#include "tests/framework/probes.h"

#include "engine/core/type_registry.h"
#include "framework/register.h"

namespace test::fw {

std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

void Injectable::OnSyncStart() {
  Journal().push_back(label + ".OnSyncStart");
  // Activation precedes the throw: with activateIn and throwIn both 1, the other object is
  // activated although this start fails.
  if (activateIn == 1 && activate) activate->SetActive(true);
  if (throwIn == 1) throw std::runtime_error(label + " failed to start");
}

void Injectable::OnSyncAfterStart() {
  Journal().push_back(label + ".OnSyncAfterStart");
  if (activateIn == 2 && activate) activate->SetActive(true);
  if (throwIn == 2) throw std::runtime_error(label + " failed after start");
}

void Injectable::Listen(Template::Scripts::Signal::SignalBus& bus) {
  bus.Sub(this, &Injectable::OnPing);
}

void Injectable::OnPing(Ping ping) {
  Journal().push_back(label + ".OnPing " + std::to_string(ping.value));
}

void RegisterProbes() {
  // The static's initializer runs once per process, so each fixture can call this without
  // registering a type twice. Bases come before the types that inherit from them, as Injectable
  // does before DeeperInjectable.
  static const bool done = [] {
    framework::RegisterFrameworkTypes();
    auto& r = engine::TypeRegistry::Instance();
    r.Register<Service>("TestService").Field("label", &Service::label);
    r.Register<DerivedService>("TestDerivedService").Inherit<Service>();
    r.Register<Thing>("Thing").Field("label", &Thing::label);
    r.Register<Single>("Single").Inherit<Template::Scripts::DI::SingleMono>().Field("label",
                                                                                    &Single::label);
    r.Register<Template::Scripts::Levels::SceneProgression>("SceneProgression");
    r.Register<Injectable>("Injectable")
        .Inherit<Template::Scripts::DI::InjectedMono>()
        .Field("label", &Injectable::label)
        .Field("throwIn", &Injectable::throwIn)
        .Field("activate", &Injectable::activate)
        .Field("activateIn", &Injectable::activateIn)
        .Field("_service", &Injectable::_service)
        .Field("_thing", &Injectable::_thing)
        .Field("_childThing", &Injectable::_childThing);
    r.Register<DeeperInjectable>("DeeperInjectable")
        .Inherit<Injectable>()
        .Field("_ownService", &DeeperInjectable::_ownService);
    return true;
  }();
  (void)done;
}

}  // namespace test::fw
