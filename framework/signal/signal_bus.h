#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/object.h"

namespace Template::Scripts::Signal {

namespace detail {

std::size_t NextSignalTypeId();

// A dense id per record type, so the bus finds a type's handlers by index instead of hashing.
template <class T>
std::size_t SignalTypeId() {
  static const std::size_t id = NextSignalTypeId();
  return id;
}

// Logs a handler's exception (with the stack) and lets delivery go on.
void ReportHandlerFailure(const std::type_info& record, std::exception_ptr error);

struct HandlerListBase {
  virtual ~HandlerListBase() = default;
  virtual void RemoveAll() = 0;
  virtual void Compact() = 0;
  int delivering = 0;  // nesting depth of deliveries of this type
  bool dirty = false;  // entries were removed during a delivery
};

// The life record of "no live target": handlers bound to nothing, empty entries and removed ones
// all point here, so delivery needs a single test per handler.
const std::shared_ptr<engine::detail::Life>& NoTarget();

// One subscription. A member-function handler keeps its method pointer inline; other callables
// live inline when small and trivially copyable, otherwise on the heap (allocated at Sub, never
// at Fire).
template <class T>
struct Handler {
  using Thunk = void (*)(const Handler&, const T&);
  static constexpr std::size_t kInline = 2 * sizeof(void*);

  Thunk thunk = nullptr;
  void* object = nullptr;  // the target, as the handler's class sees it
  std::shared_ptr<engine::detail::Life> life = NoTarget();
  alignas(void*) unsigned char storage[kInline] = {};
  std::shared_ptr<void> heap;
  bool removed = false;

  bool Callable() const { return life.get()->object != nullptr; }
  void Remove() {
    removed = true;
    life = NoTarget();
  }
};

template <class T>
struct HandlerList final : HandlerListBase {
  std::vector<Handler<T>> handlers;
  // Subscriptions made while this type is being delivered join after the outermost delivery,
  // so the list being walked never moves under a running handler.
  std::vector<Handler<T>> pending;

  void RemoveAll() override {
    for (auto& h : handlers) h.Remove();
    pending.clear();
    dirty = true;
  }
  void Compact() override {
    std::erase_if(handlers, [](const Handler<T>& h) { return h.removed; });
    for (auto& h : pending) handlers.push_back(std::move(h));
    pending.clear();
    dirty = false;
  }
};

template <class M>
bool SameMethod(const unsigned char* storage, M method) {
  static_assert(sizeof(M) <= 2 * sizeof(void*));
  return std::memcmp(storage, &method, sizeof(M)) == 0;
}

template <class M>
struct MethodTraits;
template <class C, class A>
struct MethodTraits<void (C::*)(A)> {
  using Class = C;
  using Record = std::remove_cvref_t<A>;
};

}  // namespace detail

// The scene's typed publish/subscribe bus. A record's type selects its handlers; every handler
// receives its own copy of the record, in subscription order. Handlers are bound to a target
// object: one bound to none is never called, and one whose target has been destroyed is skipped
// (calling it would touch freed memory). Subscribing or unsubscribing inside a handler is safe:
// a handler removed during a delivery is not called again, even later in that delivery; one added
// during a delivery of its type is called from the next `Fire` of that type on.
class SignalBus final : public engine::Object {
 public:
  SignalBus() = default;
  ~SignalBus() override = default;

  // A member function of the target: `bus.Sub(this, &StateController::OnFinish)`. The method
  // may belong to a base class of the target's class.
  template <class C, class B, class A>
  SignalBus& Sub(C* target, void (B::*method)(A)) {
    static_assert(std::is_base_of_v<B, C>, "the method must belong to the target's class");
    using T = std::remove_cvref_t<A>;
    detail::Handler<T> h = Bound<T>(static_cast<B*>(target));
    if (method) {
      std::memcpy(h.storage, &method, sizeof(method));
      h.thunk = [](const detail::Handler<T>& self, const T& data) {
        void (B::*m)(A);
        std::memcpy(&m, self.storage, sizeof(m));
        (static_cast<B*>(self.object)->*m)(data);
      };
    }
    return Append(std::move(h));
  }

  // The same with the method fixed at compile time, which saves one indirect call per handler:
  // `bus.Sub<&StateController::OnFinish>(this)`.
  template <auto Method>
  SignalBus& Sub(typename detail::MethodTraits<decltype(Method)>::Class* target) {
    using C = typename detail::MethodTraits<decltype(Method)>::Class;
    using T = typename detail::MethodTraits<decltype(Method)>::Record;
    detail::Handler<T> h = Bound<T>(target);
    const char* tag = &kStaticTag<Method>;
    std::memcpy(h.storage, &tag, sizeof(tag));
    h.thunk = [](const detail::Handler<T>& self, const T& data) {
      (static_cast<C*>(self.object)->*Method)(data);
    };
    return Append(std::move(h));
  }

  // Any callable taking the record, bound to a target object (null: never called). An empty
  // callable makes an empty entry, which is kept and skipped.
  template <class T, class F>
  SignalBus& Sub(engine::Object* target, F&& callBack) {
    using Fn = std::decay_t<F>;
    static_assert(std::is_invocable_v<Fn&, T&>, "the handler must take the record");
    detail::Handler<T> h = Bound<T>(target);
    if constexpr (std::is_constructible_v<bool, const Fn&>) {
      if (!static_cast<bool>(callBack)) return Append(std::move(h));
    }
    if constexpr (sizeof(Fn) <= detail::Handler<T>::kInline && alignof(Fn) <= alignof(void*) &&
                  std::is_trivially_copyable_v<Fn> && std::is_trivially_destructible_v<Fn>) {
      ::new (static_cast<void*>(h.storage)) Fn(std::forward<F>(callBack));
      h.thunk = [](const detail::Handler<T>& self, const T& data) {
        T copy(data);
        (*std::launder(reinterpret_cast<Fn*>(const_cast<unsigned char*>(self.storage))))(copy);
      };
    } else {
      h.heap = std::make_shared<Fn>(std::forward<F>(callBack));
      h.thunk = [](const detail::Handler<T>& self, const T& data) {
        T copy(data);
        (*static_cast<Fn*>(self.heap.get()))(copy);
      };
    }
    return Append(std::move(h));
  }

  // Delivers a copy of `data` to each handler of T. A handler that throws is logged with the
  // stack and delivery goes on; nothing reaches the caller. No allocation once T's list exists.
  template <class T>
  SignalBus& Fire(const T& data) {
    detail::HandlerList<T>& list = GetList<T>();
    ++list.delivering;
    struct Done {
      detail::HandlerList<T>& list;
      ~Done() {
        if (--list.delivering == 0 && list.dirty) list.Compact();
      }
    } done{list};
    // The walked range never moves: additions wait in `pending`, removals only mark.
    const detail::Handler<T>* const end = list.handlers.data() + list.handlers.size();
    for (const detail::Handler<T>* it = list.handlers.data(); it != end; ++it) {
      const detail::Handler<T>& h = *it;
      if (!h.Callable()) continue;
      try {
        h.thunk(h, data);
      } catch (...) {
        detail::ReportHandlerFailure(typeid(T), std::current_exception());
      }
    }
    return *this;
  }

  // Removes the first subscription of this method on this target (none: nothing happens).
  template <class C, class B, class A>
  SignalBus& UnSub(C* target, void (B::*method)(A)) {
    static_assert(std::is_base_of_v<B, C>, "the method must belong to the target's class");
    using T = std::remove_cvref_t<A>;
    return RemoveFirst<T>(static_cast<B*>(target), [&](const detail::Handler<T>& h) {
      return detail::SameMethod(h.storage, method);
    });
  }
  template <auto Method>
  SignalBus& UnSub(typename detail::MethodTraits<decltype(Method)>::Class* target) {
    using T = typename detail::MethodTraits<decltype(Method)>::Record;
    const char* tag = &kStaticTag<Method>;
    return RemoveFirst<T>(target, [&](const detail::Handler<T>& h) {
      return std::memcmp(h.storage, &tag, sizeof(tag)) == 0;
    });
  }

  // Forgets every subscription of every type.
  void Clear();
  void Dispose() { Clear(); }

  // Subscriptions of T, empty entries and ones whose target is gone included.
  template <class T>
  std::size_t HandlerCount() {
    auto& list = GetList<T>();
    std::size_t n = list.pending.size();
    for (const auto& h : list.handlers) n += h.removed ? 0 : 1;
    return n;
  }

 private:
  // A distinct address per compile-time method, to tell such subscriptions apart in UnSub.
  template <auto Method>
  static constexpr char kStaticTag = 0;

  template <class T>
  detail::HandlerList<T>& GetList() {
    const std::size_t id = detail::SignalTypeId<T>();
    if (id < lists_.size() && lists_[id]) [[likely]] {
      return static_cast<detail::HandlerList<T>&>(*lists_[id]);
    }
    return CreateList<T>(id);
  }

  // Out of line, so the hot path of Fire stays small.
  template <class T>
  [[gnu::noinline]] detail::HandlerList<T>& CreateList(std::size_t id) {
    if (id >= lists_.size()) lists_.resize(id + 1);
    lists_[id] = std::make_unique<detail::HandlerList<T>>();
    return static_cast<detail::HandlerList<T>&>(*lists_[id]);
  }

  template <class T, class C>
  static detail::Handler<T> Bound(C* target) {
    static_assert(std::is_base_of_v<engine::Object, C>, "handlers are bound to engine objects");
    detail::Handler<T> h;
    if (target) {
      h.life = static_cast<const engine::Object*>(target)->LifeHandle();
      h.object = target;
    }
    return h;
  }

  template <class T>
  SignalBus& Append(detail::Handler<T>&& h) {
    auto& list = GetList<T>();
    // An empty entry is kept but can never be called.
    if (!h.thunk) h.life = detail::NoTarget();
    if (list.delivering > 0) {
      list.pending.push_back(std::move(h));
      list.dirty = true;
    } else {
      list.handlers.push_back(std::move(h));
    }
    return *this;
  }

  template <class T, class C, class Same>
  SignalBus& RemoveFirst(C* target, Same same) {
    auto& list = GetList<T>();
    void* object = target;
    for (auto& h : list.handlers) {
      if (!h.removed && h.thunk && h.object == object && same(h)) {
        h.Remove();
        if (list.delivering > 0) {
          list.dirty = true;
        } else {
          list.Compact();
        }
        return *this;
      }
    }
    for (auto it = list.pending.begin(); it != list.pending.end(); ++it) {
      if (it->thunk && it->object == object && same(*it)) {
        list.pending.erase(it);
        return *this;
      }
    }
    return *this;
  }

  std::vector<std::unique_ptr<detail::HandlerListBase>> lists_;
};

}  // namespace Template::Scripts::Signal
