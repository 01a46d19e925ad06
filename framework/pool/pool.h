#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/object.h"

namespace Template::Scripts::Pools {

// Told when it goes into a pool and when it is handed out again.
class IPoolObject {
 public:
  virtual void OnEnterPool() = 0;
  virtual void OnExitPool() = 0;

 protected:
  ~IPoolObject() = default;
};

namespace detail {

// Pooled engine objects are held weakly: one destroyed while stored (its scene went away) is
// dropped instead of being handed out again. Other objects are held by pointer; their owner
// clears the store before they go away.
template <class T>
struct Slot {
  static constexpr bool kWeak = std::is_base_of_v<engine::Object, T>;
  using Type = std::conditional_t<kWeak, engine::Ref<T>, T*>;
  static T* Get(const Type& s) {
    if constexpr (kWeak) {
      return s.Get();
    } else {
      return s;
    }
  }
};

// An id matched by identity. Engine objects are identified by their life record, which outlives
// them, so a new object built at a dead one's address is never taken for it.
template <class Q>
struct IdKey {
  static constexpr bool kEngine = std::is_base_of_v<engine::Object, Q>;
  using Type = std::conditional_t<kEngine, std::shared_ptr<engine::detail::Life>, const Q*>;
  static Type Of(const Q* id) {
    if constexpr (kEngine) {
      return id ? static_cast<const engine::Object*>(id)->LifeHandle() : nullptr;
    } else {
      return id;
    }
  }
};

template <class T>
T* TakeFront(std::deque<typename Slot<T>::Type>& store) {
  while (!store.empty()) {
    T* obj = Slot<T>::Get(store.front());
    store.pop_front();
    if (obj) return obj;
  }
  return nullptr;
}

// Drops the stored objects that have been destroyed, so an emptiness test sees only live ones.
template <class T>
void DropDead(std::deque<typename Slot<T>::Type>& store) {
  if constexpr (Slot<T>::kWeak) {
    std::erase_if(store, [](const auto& s) { return Slot<T>::Get(s) == nullptr; });
  }
}

template <class T>
bool Holds(const std::deque<typename Slot<T>::Type>& store, const T* obj) {
  return std::any_of(store.begin(), store.end(),
                     [&](const auto& s) { return Slot<T>::Get(s) == obj; });
}

}  // namespace detail

// One class-wide store per pooled type, kept across scenes until cleared. The object stored
// earliest leaves first.
template <class T>
class Pool {
  static_assert(std::is_base_of_v<IPoolObject, T>, "pooled types implement IPoolObject");

 public:
  // An empty store returns what the factory makes, without OnExitPool and without storing it.
  template <class F>
  static T* GetFromPool(F&& onMissing) {
    if (T* obj = detail::TakeFront<T>(Store())) {
      obj->OnExitPool();
      return obj;
    }
    return std::forward<F>(onMissing)();
  }

  // OnEnterPool always; an object already stored is not stored twice.
  static void SetInPool(T* obj) {
    if (!obj) throw std::invalid_argument("Pool: cannot store a null object");
    obj->OnEnterPool();
    if (detail::Holds<T>(Store(), obj)) return;
    Store().emplace_back(obj);
  }

  // Forgets every stored object; none is told or destroyed.
  static void ForceClearAll() { Store().clear(); }

  static std::size_t Count() { return Store().size(); }

 private:
  static std::deque<typename detail::Slot<T>::Type>& Store() {
    static std::deque<typename detail::Slot<T>::Type> store;
    return store;
  }
};

// Per id object, a separate store of T; ids match by identity, not by content.
template <class Q, class T>
class PoolWithSO {
  static_assert(std::is_base_of_v<IPoolObject, T>, "pooled types implement IPoolObject");

 public:
  struct PoolObj {
    typename detail::IdKey<Q>::Type Id;
    std::deque<typename detail::Slot<T>::Type> List;
  };

  // `onMissing` must store at least one object under `id`; it runs at most once per call.
  // Throws std::logic_error when it stored nothing.
  template <class F>
  static T* GetFromPool(const Q* id, F&& onMissing) {
    PoolObj* entry = Find(id);
    // A list left with only destroyed objects is as empty as one never filled.
    if (entry) detail::DropDead<T>(entry->List);
    if (!entry || entry->List.empty()) {
      onMissing();
      // The factory may have stored under other ids too, which moves the entries: look again.
      entry = Find(id);
    }
    T* obj = entry ? detail::TakeFront<T>(entry->List) : nullptr;
    if (!obj) {
      throw std::logic_error("PoolWithSO: the factory stored nothing under this id");
    }
    obj->OnExitPool();
    return obj;
  }

  static void SetInPool(const Q* id, T* obj) {
    if (!obj) throw std::invalid_argument("PoolWithSO: cannot store a null object");
    obj->OnEnterPool();
    PoolObj* entry = Find(id);
    if (!entry) {
      PoolObj created{detail::IdKey<Q>::Of(id), {}};
      created.List.emplace_back(obj);
      Store().push_back(std::move(created));
      return;
    }
    if (detail::Holds<T>(entry->List, obj)) return;
    entry->List.emplace_back(obj);
  }

  static void ForceClearAll() { Store().clear(); }

  static std::size_t EntryCount() { return Store().size(); }

 private:
  static PoolObj* Find(const Q* id) {
    const auto key = detail::IdKey<Q>::Of(id);
    for (auto& e : Store()) {
      if (e.Id == key) return &e;
    }
    return nullptr;
  }
  static std::vector<PoolObj>& Store() {
    static std::vector<PoolObj> store;
    return store;
  }
};

}  // namespace Template::Scripts::Pools
