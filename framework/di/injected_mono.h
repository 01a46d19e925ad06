#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "framework/di/injection.h"
#include "framework/signal/signal_bus.h"

// The scene-progression service belongs to a later module; injectable components only name it.
namespace Template::Scripts::Levels {
class SceneProgression;
}

namespace Template::Scripts::DI {

class MonoDI;

// Base of every component the container fills and starts. Its wake is final: every injectable
// component goes through it, and set-up belongs in OnSyncStart / OnSyncAfterStart, which the
// container calls once each, in its own order.
class InjectedMono : public engine::Behaviour {
 public:
  InjectedMono();
  ~InjectedMono() override;

  virtual void OnSyncStart() {}
  virtual void OnSyncAfterStart() {}

  // The marked fields of this component's class and of its bases, most-derived first.
  const InjectionPoint* injectionPoints() const { return points_; }

 protected:
  void Awake() final;

 private:
  friend class InjectionPoint;
  friend class MonoDI;
  // Declared before the marked fields below: they link into it as they are constructed.
  InjectionPoint* points_ = nullptr;
  // The container whose start batch holds this component, and where: a component destroyed
  // while it waits takes itself out, so the batch never reaches freed memory.
  MonoDI* queuedIn_ = nullptr;
  std::uint32_t queueSlot_ = 0;

 protected:
  In<Template::Scripts::Signal::SignalBus> _signalBus{this};
  In<Template::Scripts::Levels::SceneProgression> _sceneProgression{this, "SceneProgression"};
};

// A component of which a scene holds one, offered to other components' `In` fields.
class SingleMono : public InjectedMono {};

}  // namespace Template::Scripts::DI
