#include "framework/di/mono_di.h"

#include <atomic>
#include <boost/core/demangle.hpp>
#include <string>
#include <typeindex>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/type_registry.h"

namespace Template::Scripts::DI {

// ---------------------------------------------------------------- marked fields

InjectionPoint::InjectionPoint(InjectedMono* owner, const Kind& kind)
    : kind_(&kind), owner_(owner) {
  next_ = owner->points_;
  owner->points_ = this;
}

std::string RegisteredTypeName(const std::type_info& type) {
  if (const auto* info = engine::TypeRegistry::Instance().Find(type)) return info->name;
  return boost::core::demangle(type.name());
}

std::string ComponentTypeName(const engine::Component& c) {
  if (const auto* info = engine::TypeRegistry::Instance().TypeOf(c)) return info->name;
  return boost::core::demangle(typeid(c).name());
}

std::string InjectionPoint::FieldName() const {
  if (const auto* info = engine::TypeRegistry::Instance().TypeOf(*owner_)) {
    for (const auto& field : info->fields) {
      if (field.access(*owner_) == static_cast<const void*>(this)) {
        return "field '" + field.name + "'";
      }
    }
  }
  return label_ ? "field '" + std::string(label_) + "'" : "an unregistered field";
}

namespace {

std::string MarkerText(const InjectionPoint& point) {
  switch (point.marker()) {
    case Marker::In:
      return "In<" + ExactTypeName(*point.exactType()) + ">";
    case Marker::Get:
      return "Get<" + RegisteredTypeName(point.declaredType()) + ">";
    case Marker::GetChild:
      return "GetChild<" + RegisteredTypeName(point.declaredType()) + ">";
  }
  return "?";
}

}  // namespace

std::string InjectionPoint::Describe() const {
  return FieldName() + " (" + MarkerText(*this) + ") of " + ComponentTypeName(*owner_) + " at '" +
         owner_->sceneObject().Path() + "'";
}

void InjectionPoint::ThrowEmpty() const {
  throw EmptyFieldError("NullReferenceException: " + Describe() + " is empty");
}

bool IsExactly(const engine::Object& object, ExactTypeKey& key) {
  const std::type_info& actual = typeid(object);
  if (key.type) return actual == *key.type;
  if (!key.registeredName) return false;
  if (!key.registered) key.registered = engine::TypeRegistry::Instance().Find(key.registeredName);
  return key.registered && std::type_index(actual) == key.registered->type;
}

std::string ExactTypeName(const ExactTypeKey& key) {
  if (key.type) return RegisteredTypeName(*key.type);
  return key.registeredName ? key.registeredName : "?";
}

// ---------------------------------------------------------------- injectable components

InjectedMono::InjectedMono() {
  _signalBus.SetLabel("_signalBus");
  _sceneProgression.SetLabel("_sceneProgression");
}
InjectedMono::~InjectedMono() {
  if (queuedIn_) queuedIn_->Unqueue(*this);
}

void InjectedMono::Awake() {
  MonoDI* container = MonoDI::Instance();
  if (!container) {
    engine::Log::Error("NullReferenceException: no active MonoDI in the loaded scenes; '" +
                       sceneObject().Path() + "' is neither filled nor started");
    return;
  }
  container->FixDependencies(*this);
}

namespace {

std::uint32_t AssignExactTypeIndex(ExactTypeKey& key) {
  static std::atomic<std::uint32_t> next{0};
  std::uint32_t seen = 0;
  const std::uint32_t fresh = next.fetch_add(1, std::memory_order_relaxed) + 1;
  // Two first asks at once: one number wins, the other is never used.
  if (key.index.compare_exchange_strong(seen, fresh, std::memory_order_relaxed)) return fresh - 1;
  return seen - 1;
}

}  // namespace

std::uint32_t ExactTypeIndex(ExactTypeKey& key) {
  const std::uint32_t seen = key.index.load(std::memory_order_relaxed);
  return seen != 0 ? seen - 1 : AssignExactTypeIndex(key);
}

void GeneralInstaller::Offer(std::vector<engine::Ref<engine::Object>> offered) {
  offered_ = std::move(offered);
  bindings_.clear();
  matches_.clear();
}

GeneralInstaller::Binding& GeneralInstaller::Bind(std::uint32_t index, ExactTypeKey& key) {
  if (index >= bindings_.size()) bindings_.resize(index + 1);
  Binding& binding = bindings_[index];
  if (binding.resolved) return binding;
  binding.resolved = true;
  binding.begin = static_cast<std::uint32_t>(matches_.size());
  for (std::size_t i = 0; i < offered_.size(); ++i) {
    const engine::Object* object = offered_[i].Get();
    if (object && IsExactly(*object, key)) matches_.push_back(static_cast<std::uint32_t>(i));
  }
  binding.end = static_cast<std::uint32_t>(matches_.size());
  return binding;
}

inline engine::Object* GeneralInstaller::Resolve(ExactTypeKey& key) {
  const std::uint32_t index = ExactTypeIndex(key);
  const Binding& binding =
      index < bindings_.size() && bindings_[index].resolved ? bindings_[index] : Bind(index, key);
  for (std::uint32_t i = binding.begin; i < binding.end; ++i) {
    if (engine::Object* object = offered_[matches_[i]].Get()) return object;
  }
  return nullptr;
}

void GeneralInstaller::Inject(InjectedMono& to) {
  for (const InjectionPoint* c = to.injectionPoints(); c; c = c->next()) {
    auto& point = const_cast<InjectionPoint&>(*c);
    switch (point.marker()) {
      case Marker::In:
        // No match keeps what the field had (a value set in the scene file, say).
        if (engine::Object* object = Resolve(*point.exactType())) point.Store(object);
        break;
      case Marker::Get:
      case Marker::GetChild:
        point.Store(point.FindOn(to.sceneObject()));
        break;
    }
  }
}

// ---------------------------------------------------------------- container

engine::Ref<MonoDI> MonoDI::_instance;

MonoDI::MonoDI() = default;
MonoDI::~MonoDI() {
  ReleaseQueue();
}

void MonoDI::Enqueue(InjectedMono& injectedMono) {
  injectedMono.queuedIn_ = this;
  injectedMono.queueSlot_ = static_cast<std::uint32_t>(_injectOnStart.size());
  _injectOnStart.push_back(&injectedMono);
}

void MonoDI::ReleaseQueue() {
  for (InjectedMono* c : _injectOnStart) {
    if (c) c->queuedIn_ = nullptr;
  }
  _injectOnStart.clear();
}

MonoDI* MonoDI::Instance() {
  if (MonoDI* current = _instance.Get()) return current;
  MonoDI* found = engine::FindObjectOfType<MonoDI>();
  if (!found) return nullptr;
  _instance = found;
  found->Init();
  return found;
}

void MonoDI::Init() {
  // Called once per container; the offered objects never change afterwards.
  if (_initialised) return;
  _initialised = true;

  std::vector<engine::Ref<engine::Object>> offered;
  std::vector<engine::Component*> own;
  sceneObject().GetComponentsInChildren(own, false);
  for (engine::Component* c : own) {
    if (c->IsBehaviour()) offered.emplace_back(c);
  }

  std::vector<SingleMono*> misplaced;
  sceneObject().GetComponentsInChildren(misplaced, false);
  if (!misplaced.empty()) {
    engine::Log::Error("A SingleMono must not be placed in the system object ('" +
                       misplaced.front()->sceneObject().Path() +
                       "'): use an ordinary, non-injectable component there instead");
  }

  for (SingleMono* single : SceneObjectUtils::Find<SingleMono>()) offered.emplace_back(single);

  _bus = std::make_unique<Template::Scripts::Signal::SignalBus>();
  offered.emplace_back(_bus.get());
  _generalInstaller.Offer(std::move(offered));
}

void MonoDI::StartNow(InjectedMono& injectedMono) {
  injectedMono.OnSyncStart();
  injectedMono.OnSyncAfterStart();
}

void MonoDI::FixDependencies(InjectedMono& injectedMono) {
  _generalInstaller.Inject(injectedMono);
  // A wake during the batch's second round would otherwise get OnSyncAfterStart without ever
  // having had OnSyncStart: it is started at once instead.
  if (_wasStart || _inAfterStart) {
    if (!injectedMono.IsDestroyPending()) StartNow(injectedMono);
  } else {
    Enqueue(injectedMono);
  }
}

void MonoDI::Start() {
  // The batch walks the live queue by index: a component woken by an OnSyncStart joins it and is
  // started in this same batch. An exception leaves the batch (the engine logs it); the container
  // then counts as started, so later wakes are not stranded in a queue nobody reads, and the
  // components the batch did not reach are named in the log.
  std::size_t reached = 0;
  bool second = false;
  struct Finish {
    MonoDI& self;
    const std::size_t& reached;
    const bool& second;
    bool completed = false;
    ~Finish() {
      if (!completed) {
        std::string names;
        std::size_t skipped = 0;
        for (std::size_t i = reached + 1; i < self._injectOnStart.size(); ++i) {
          InjectedMono* c = self._injectOnStart[i];
          if (c && !c->IsDestroyPending()) {
            names += (names.empty() ? "'" : ", '") + c->sceneObject().Path() + "'";
            ++skipped;
          }
        }
        if (second || skipped > 0) {
          engine::Log::Error(std::string("MonoDI: the start batch stopped in ") +
                             (second ? "OnSyncAfterStart" : "OnSyncStart") + "; " +
                             std::to_string(skipped) + " queued component(s) were not " +
                             (second ? "given OnSyncAfterStart" : "started") +
                             (names.empty() ? "" : ": " + names));
        }
      }
      self._wasStart = true;
      self._inAfterStart = false;
      self.ReleaseQueue();
    }
  } finish{*this, reached, second};

  // A component on its way out (destroyed by a wake before this first frame, or by an earlier
  // call of the batch) is not started.
  for (reached = 0; reached < _injectOnStart.size(); ++reached) {
    InjectedMono* c = _injectOnStart[reached];
    if (c && !c->IsDestroyPending()) c->OnSyncStart();
  }
  second = true;
  _inAfterStart = true;
  for (reached = 0; reached < _injectOnStart.size(); ++reached) {
    InjectedMono* c = _injectOnStart[reached];
    if (!c) continue;
    // Its last turn: the entry is never read again, so it leaves the queue now, while it is at
    // hand, instead of in a separate walk at the end.
    c->queuedIn_ = nullptr;
    _injectOnStart[reached] = nullptr;
    if (!c->IsDestroyPending()) c->OnSyncAfterStart();
  }
  finish.completed = true;
}

}  // namespace Template::Scripts::DI
