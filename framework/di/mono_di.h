#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "framework/di/injected_mono.h"
#include "framework/signal/signal_bus.h"

namespace Template::Scripts::DI {

// Fills the marked fields of a component from the offered objects and the scene around it.
// What answers an exact type is worked out once per type, the first time a field asks for it:
// the offered objects never change, so each later field of that type is one table look-up.
class GeneralInstaller {
 public:
  void Offer(std::vector<engine::Ref<engine::Object>> offered);
  const std::vector<engine::Ref<engine::Object>>& offered() const { return offered_; }

  void Inject(InjectedMono& to);

 private:
  // The offered objects of one exact type, in offer order, as a range of `matches_`. There is
  // almost always one; the later ones stand in when an earlier one has been destroyed.
  struct Binding {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    bool resolved = false;
  };
  // The first live offered object of the key's exact type, or null.
  engine::Object* Resolve(ExactTypeKey& key);
  // The key's binding, worked out on the first ask.
  [[gnu::noinline]] Binding& Bind(std::uint32_t index, ExactTypeKey& key);

  std::vector<engine::Ref<engine::Object>> offered_;
  std::vector<Binding> bindings_;       // by the key's dense number
  std::vector<std::uint32_t> matches_;  // indexes into `offered_`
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

  const std::vector<engine::Ref<engine::Object>>& offered() const {
    return _generalInstaller.offered();
  }
  bool started() const { return _wasStart; }
  // The bus this container made for its scene (null before it initialised).
  Template::Scripts::Signal::SignalBus* signalBus() const { return _bus.get(); }

 protected:
  // The start batch.
  void Start() override;

 private:
  friend class InjectedMono;

  void Init();
  void StartNow(InjectedMono& injectedMono);
  // The start batch's queue. Plain pointers, each unlinked by its component's destructor (and
  // by this container's): no reference count to touch per component.
  void Enqueue(InjectedMono& injectedMono);
  void Unqueue(InjectedMono& injectedMono) { _injectOnStart[injectedMono.queueSlot_] = nullptr; }
  void ReleaseQueue();

  static engine::Ref<MonoDI> _instance;

  GeneralInstaller _generalInstaller;
  std::vector<InjectedMono*> _injectOnStart;
  bool _wasStart = false;
  bool _initialised = false;
  bool _inAfterStart = false;  // the batch's second round is running
  std::unique_ptr<Template::Scripts::Signal::SignalBus> _bus;
};

}  // namespace Template::Scripts::DI
