#pragma once

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "framework/di/injected_mono.h"
#include "framework/signal/signal_bus.h"

namespace Template::Scripts::DI {

// Fills the marked fields of a component from the offered objects and the scene around it.
class GeneralInstaller {
 public:
  void Inject(InjectedMono& to, const std::vector<engine::Ref<engine::Object>>& injection) const;
};

class SceneObjectUtils {
 public:
  // Every T (or subclass) on the active objects of the active scene, in hierarchy order.
  template <class T>
  static std::vector<T*> Find() {
    return engine::FindObjectsOfType<T>();
  }
};

// The scene's injection container, on the system object. The first injectable component to wake
// makes it gather what it offers: the behaviours on the system object and its active
// descendants, every single-instance component of the scene, and a new signal bus, in that
// order. Components woken before its first frame are started together on that frame.
class MonoDI final : public engine::Behaviour {
 public:
  MonoDI();
  ~MonoDI() override;

  // The current container, found and initialised when the remembered one is gone; null when no
  // active container is loaded.
  static MonoDI* Instance();

  void FixDependencies(InjectedMono& injectedMono);

  const std::vector<engine::Ref<engine::Object>>& offered() const { return _toInject; }
  bool started() const { return _wasStart; }
  // The bus this container made for its scene (null before it initialised).
  Template::Scripts::Signal::SignalBus* signalBus() const { return _bus.get(); }

 protected:
  // The start batch.
  void Start() override;

 private:
  void Init();
  void StartNow(InjectedMono& injectedMono);

  static engine::Ref<MonoDI> _instance;

  std::vector<engine::Ref<engine::Object>> _toInject;
  GeneralInstaller _generalInstaller;
  std::vector<engine::Ref<InjectedMono>> _injectOnStart;
  bool _wasStart = false;
  bool _initialised = false;
  bool _inAfterStart = false;  // the batch's second round is running
  std::unique_ptr<Template::Scripts::Signal::SignalBus> _bus;
};

}  // namespace Template::Scripts::DI
