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

// Gives `id` (0: none yet, else the id plus one) its number, unless another thread just did.
std::size_t AssignSignalTypeId(std::atomic<std::size_t>& id);

// A dense id per record type, so the bus finds a type's handlers by index instead of hashing.
// After the first ask it is one plain load: no guard to test, no call.
template <class T>
std::size_t SignalTypeId() {
  static constinit std::atomic<std::size_t> id{0};
  const std::size_t seen = id.load(std::memory_order_relaxed);
  if (seen != 0) [[likely]]
    return seen - 1;
  return AssignSignalTypeId(id);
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

// How Fire calls a handler. A member function of an engine object is called straight through its
// method pointer (one indirect call per handler); anything else goes through a thunk.
enum class CallKind : unsigned char { kThunk, kByValue, kByConstRef };

// One subscription as Fire reads it: 32 bytes, two to a cache line, the whole of what the common
// case needs. A member-function handler keeps its method pointer inline; other callables live
// inline when small and trivially copyable, otherwise on the heap (allocated at Sub, never at
// Fire).
template <class T>
struct Handler {
  using ByValue = void (engine::Object::*)(T);
  using ByConstRef = void (engine::Object::*)(const T&);
  static constexpr std::size_t kInline = 2 * sizeof(void*);
  static_assert(sizeof(ByValue) <= kInline && sizeof(ByConstRef) <= kInline);

  // The target's life record for a by-value method of a live target, NoTarget's otherwise: the
  // common case then costs one test, which checks liveness and the kind of call at once.
  const engine::detail::Life* byValueLife = NoTarget().get();
  alignas(void*) unsigned char storage[kInline] = {};
  void* object = nullptr;  // the target, as the handler's class (or engine::Object) sees it
};

// The rest of a subscription, beside it at the same index, read only off the common path.
template <class T>
struct HandlerExtra {
  using Thunk = void (*)(const Handler<T>&, const HandlerExtra&, const T&);

  std::shared_ptr<engine::detail::Life> life = NoTarget();  // keeps the record readable
  Thunk thunk = nullptr;
  std::shared_ptr<void> heap;
  CallKind kind = CallKind::kThunk;
  bool removed = false;

  bool Callable() const { return life.get()->object != nullptr; }
  bool Empty() const { return kind == CallKind::kThunk && !thunk; }
};

// A subscription whole: as it is made, and while it waits to join a list being delivered.
template <class T>
struct Subscription {
  Handler<T> hot;
  HandlerExtra<T> extra;
};

template <class T>
struct HandlerList final : HandlerListBase {
  std::vector<Handler<T>> handlers;
  std::vector<HandlerExtra<T>> extras;  // extras[i] belongs to handlers[i]
  // Subscriptions made while this type is being delivered join after the outermost delivery,
  // so the list being walked never moves under a running handler.
  std::vector<Subscription<T>> pending;

  void Remove(std::size_t i) {
    extras[i].removed = true;
    extras[i].life = NoTarget();
    handlers[i].byValueLife = NoTarget().get();
  }
  void RemoveAll() override {
    for (std::size_t i = 0; i < handlers.size(); ++i) Remove(i);
    pending.clear();
    dirty = true;
  }
  void Compact() override {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < handlers.size(); ++i) {
      if (extras[i].removed) continue;
      if (kept != i) {
        handlers[kept] = handlers[i];
        extras[kept] = std::move(extras[i]);
      }
      ++kept;
    }
    handlers.resize(kept);
    extras.resize(kept);
    for (auto& s : pending) {
      handlers.push_back(s.hot);
      extras.push_back(std::move(s.extra));
    }
    pending.clear();
    dirty = false;
  }
};

// One record type's entry in the bus: its list, and where the list's handlers lie, so Fire
// reaches the first handler without going through the list.
struct Slot {
  const void* begin = nullptr;  // the list's handlers; equal to `end` when there are none
  const void* end = nullptr;
  std::unique_ptr<HandlerListBase> list;
};

template <class M>
bool SameMethod(const unsigned char* storage, M method) {
  static_assert(sizeof(M) <= 2 * sizeof(void*));
  return std::memcmp(storage, &method, sizeof(M)) == 0;
}

// A method of B taking A, seen as a method of engine::Object, when B reaches engine::Object by a
// single non-virtual path; Fire then calls it without a thunk. The target is always reached
// through B's own engine::Object, so the method pointer's adjustment lands on B.
template <class B, class A>
concept DirectMethod = requires(void (B::*m)(A)) {
  static_cast<void (engine::Object::*)(A)>(m);
};

template <class M>
struct MethodTraits;
template <class C, class A>
struct MethodTraits<void (C::*)(A)> {
  using Class = C;
  using Arg = A;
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
  // may belong to a base class of the target's class. A method of a base that is not an engine
  // object must not be passed as a method of the target's class (the direct call would then name
  // a member outside engine::Object's family); subscribe it with a lambda instead.
  template <class C, class B, class A>
  SignalBus& Sub(C* target, void (B::*method)(A)) {
    static_assert(std::is_base_of_v<B, C>, "the method must belong to the target's class");
    using T = std::remove_cvref_t<A>;
    detail::Subscription<T> s = Bound<T>(static_cast<B*>(target));
    if (!method) return Append(std::move(s));
    if constexpr (constexpr detail::CallKind kind = DirectKind<T, B, A>();
                  kind != detail::CallKind::kThunk) {
      const auto direct = static_cast<void (engine::Object::*)(A)>(method);
      std::memcpy(s.hot.storage, &direct, sizeof(direct));
      if (target) s.hot.object = static_cast<engine::Object*>(static_cast<B*>(target));
      s.extra.kind = kind;
      if constexpr (kind == detail::CallKind::kByValue) s.hot.byValueLife = s.extra.life.get();
    } else {
      std::memcpy(s.hot.storage, &method, sizeof(method));
      s.extra.thunk = [](const detail::Handler<T>& self, const detail::HandlerExtra<T>&,
                         const T& data) {
        void (B::*m)(A);
        std::memcpy(&m, self.storage, sizeof(m));
        (static_cast<B*>(self.object)->*m)(data);
      };
    }
    return Append(std::move(s));
  }

  // The same with the method named at compile time: `bus.Sub<&StateController::OnFinish>(this)`.
  // A method of an engine object makes the very subscription the form above makes (its pointer
  // is called straight, one indirect call per handler, and either form's UnSub removes it);
  // any other method is called from a thunk made for it.
  template <auto Method>
  SignalBus& Sub(typename detail::MethodTraits<decltype(Method)>::Class* target) {
    using Traits = detail::MethodTraits<decltype(Method)>;
    using C = typename Traits::Class;
    using T = typename Traits::Record;
    if constexpr (DirectKind<T, C, typename Traits::Arg>() != detail::CallKind::kThunk) {
      return Sub(target, Method);
    } else {
      detail::Subscription<T> s = Bound<T>(target);
      const char* tag = &kStaticTag<Method>;
      std::memcpy(s.hot.storage, &tag, sizeof(tag));
      s.extra.thunk = [](const detail::Handler<T>& self, const detail::HandlerExtra<T>&,
                         const T& data) { (static_cast<C*>(self.object)->*Method)(data); };
      return Append(std::move(s));
    }
  }

  // Any callable taking the record, bound to a target object (null: never called). An empty
  // callable makes an empty entry, which is kept and skipped.
  template <class T, class F>
  SignalBus& Sub(engine::Object* target, F&& callBack) {
    using Fn = std::decay_t<F>;
    static_assert(std::is_invocable_v<Fn&, T&>, "the handler must take the record");
    detail::Subscription<T> s = Bound<T>(target);
    if constexpr (std::is_constructible_v<bool, const Fn&>) {
      if (!static_cast<bool>(callBack)) return Append(std::move(s));
    }
    if constexpr (sizeof(Fn) <= detail::Handler<T>::kInline && alignof(Fn) <= alignof(void*) &&
                  std::is_trivially_copyable_v<Fn> && std::is_trivially_destructible_v<Fn>) {
      ::new (static_cast<void*>(s.hot.storage)) Fn(std::forward<F>(callBack));
      s.extra.thunk = [](const detail::Handler<T>& self, const detail::HandlerExtra<T>&,
                         const T& data) {
        T copy(data);
        (*std::launder(reinterpret_cast<Fn*>(const_cast<unsigned char*>(self.storage))))(copy);
      };
    } else {
      s.extra.heap = std::make_shared<Fn>(std::forward<F>(callBack));
      s.extra.thunk = [](const detail::Handler<T>&, const detail::HandlerExtra<T>& extra,
                         const T& data) {
        T copy(data);
        (*static_cast<Fn*>(extra.heap.get()))(copy);
      };
    }
    return Append(std::move(s));
  }

  // Delivers a copy of `data` to each handler of T. A handler that throws is logged with the
  // stack and delivery goes on; nothing reaches the caller. No allocation once T's list exists.
  // Inlined into the caller: a call frame costs as much as delivering to one handler.
  // The record is taken by value: every handler gets the record as it was fired, even when an
  // earlier handler changes the variable the sender fired from.
  template <class T>
  [[gnu::always_inline]] inline SignalBus& Fire(T data) {
    const std::size_t id = detail::SignalTypeId<T>();
    if (id >= lists_.size()) return *this;
    // The walked range never moves: additions wait in `pending`, removals only mark. (A handler
    // may add a record type, which moves `lists_`, so the slot is not used after this.)
    const detail::Slot& slot = lists_[id];
    const auto* const begin = static_cast<const detail::Handler<T>*>(slot.begin);
    const auto* const end = static_cast<const detail::Handler<T>*>(slot.end);
    if (begin == end) return *this;
    auto& list = static_cast<detail::HandlerList<T>&>(*slot.list);
    // The depth goes back to the value it had, instead of being counted down: back-to-back
    // Fires then do not wait on each other's update of the counter.
    struct Done {
      SignalBus& bus;
      detail::HandlerList<T>& list;
      const int depth;
      ~Done() {
        list.delivering = depth;
        if (depth == 0 && list.dirty) bus.Compact(list);
      }
    } done{*this, list, list.delivering};
    list.delivering = done.depth + 1;
    for (const auto* it = begin; it != end; ++it) {
      const detail::Handler<T>& h = *it;
      try {
        // The target is read from the handler, not the life record: the call then need not
        // wait for the liveness test, which is almost always true.
        if (h.byValueLife->object) [[likely]] {
          typename detail::Handler<T>::ByValue m;
          std::memcpy(&m, h.storage, sizeof(m));
          (static_cast<engine::Object*>(h.object)->*m)(data);  // by-value: the handler's copy
        } else {
          CallOther(h, list.extras[static_cast<std::size_t>(it - begin)], data);
        }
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
    if constexpr (constexpr detail::CallKind kind = DirectKind<T, B, A>();
                  kind != detail::CallKind::kThunk) {
      const auto direct = static_cast<void (engine::Object::*)(A)>(method);
      engine::Object* object =
          target ? static_cast<engine::Object*>(static_cast<B*>(target)) : nullptr;
      return RemoveFirst<T>(object,
                            [&](const detail::Handler<T>& h, const detail::HandlerExtra<T>& x) {
                              return x.kind == kind && detail::SameMethod(h.storage, direct);
                            });
    } else {
      return RemoveFirst<T>(static_cast<B*>(target), [&](const detail::Handler<T>& h,
                                                         const detail::HandlerExtra<T>& x) {
        return x.kind == detail::CallKind::kThunk && detail::SameMethod(h.storage, method);
      });
    }
  }
  template <auto Method>
  SignalBus& UnSub(typename detail::MethodTraits<decltype(Method)>::Class* target) {
    using Traits = detail::MethodTraits<decltype(Method)>;
    using T = typename Traits::Record;
    if constexpr (DirectKind<T, typename Traits::Class, typename Traits::Arg>() !=
                  detail::CallKind::kThunk) {
      return UnSub(target, Method);
    } else {
      const char* tag = &kStaticTag<Method>;
      return RemoveFirst<T>(target, [&](const detail::Handler<T>& h,
                                        const detail::HandlerExtra<T>& x) {
        return x.kind == detail::CallKind::kThunk && std::memcmp(h.storage, &tag, sizeof(tag)) == 0;
      });
    }
  }

  // Forgets every subscription of every type.
  void Clear();
  void Dispose() { Clear(); }

  // Subscriptions of T, empty entries and ones whose target is gone included.
  template <class T>
  std::size_t HandlerCount() {
    auto& list = GetList<T>();
    std::size_t n = list.pending.size();
    for (const auto& x : list.extras) n += x.removed ? 0 : 1;
    return n;
  }

 private:
  // A distinct address per compile-time method, to tell such subscriptions apart in UnSub.
  template <auto Method>
  static constexpr char kStaticTag = 0;

  // Which direct call suits a method of B taking A for record T, if any.
  template <class T, class B, class A>
  static constexpr detail::CallKind DirectKind() {
    if constexpr (!detail::DirectMethod<B, A>) {
      return detail::CallKind::kThunk;
    } else if constexpr (std::is_same_v<A, T>) {
      return detail::CallKind::kByValue;
    } else if constexpr (std::is_same_v<A, const T&>) {
      return detail::CallKind::kByConstRef;
    } else {
      return detail::CallKind::kThunk;
    }
  }

  // Every handler but a by-value method of a live engine object: a const-reference method, a
  // thunk, or one whose target is gone (or that was removed, or is empty), which is skipped.
  template <class T>
  static void CallOther(const detail::Handler<T>& h, const detail::HandlerExtra<T>& x,
                        const T& data) {
    if (!x.Callable()) return;
    if (x.kind == detail::CallKind::kByConstRef) {
      typename detail::Handler<T>::ByConstRef m;
      std::memcpy(&m, h.storage, sizeof(m));
      (static_cast<engine::Object*>(h.object)->*m)(data);
    } else {
      x.thunk(h, x, data);
    }
  }

  template <class T>
  detail::HandlerList<T>& GetList() {
    const std::size_t id = detail::SignalTypeId<T>();
    if (id < lists_.size() && lists_[id].list) [[likely]] {
      return static_cast<detail::HandlerList<T>&>(*lists_[id].list);
    }
    return CreateList<T>(id);
  }

  template <class T>
  [[gnu::noinline]] detail::HandlerList<T>& CreateList(std::size_t id) {
    if (id >= lists_.size()) lists_.resize(id + 1);
    lists_[id].list = std::make_unique<detail::HandlerList<T>>();
    return static_cast<detail::HandlerList<T>&>(*lists_[id].list);
  }

  // Tells T's slot where the handlers now lie; after every change of the handler vector.
  template <class T>
  void Placed(const detail::HandlerList<T>& list) {
    detail::Slot& slot = lists_[detail::SignalTypeId<T>()];
    slot.begin = list.handlers.data();
    slot.end = list.handlers.data() + list.handlers.size();
  }

  template <class T>
  [[gnu::noinline]] void Compact(detail::HandlerList<T>& list) {
    list.Compact();
    Placed(list);
  }

  template <class T, class C>
  static detail::Subscription<T> Bound(C* target) {
    static_assert(std::is_base_of_v<engine::Object, C>, "handlers are bound to engine objects");
    detail::Subscription<T> s;
    if (target) {
      s.extra.life = static_cast<const engine::Object*>(target)->LifeHandle();
      s.hot.object = target;
    }
    return s;
  }

  template <class T>
  SignalBus& Append(detail::Subscription<T>&& s) {
    auto& list = GetList<T>();
    // An empty entry is kept but can never be called.
    if (s.extra.Empty()) s.extra.life = detail::NoTarget();
    if (list.delivering > 0) {
      list.pending.push_back(std::move(s));
      list.dirty = true;
    } else {
      list.handlers.push_back(s.hot);
      list.extras.push_back(std::move(s.extra));
      Placed(list);
    }
    return *this;
  }

  template <class T, class C, class Same>
  SignalBus& RemoveFirst(C* target, Same same) {
    auto& list = GetList<T>();
    void* object = target;
    for (std::size_t i = 0; i < list.handlers.size(); ++i) {
      const detail::Handler<T>& h = list.handlers[i];
      const detail::HandlerExtra<T>& x = list.extras[i];
      if (!x.removed && !x.Empty() && h.object == object && same(h, x)) {
        list.Remove(i);
        if (list.delivering > 0) {
          list.dirty = true;
        } else {
          Compact(list);
        }
        return *this;
      }
    }
    for (auto it = list.pending.begin(); it != list.pending.end(); ++it) {
      if (!it->extra.Empty() && it->hot.object == object && same(it->hot, it->extra)) {
        list.pending.erase(it);
        return *this;
      }
    }
    return *this;
  }

  std::vector<detail::Slot> lists_;  // by record type id
};

}  // namespace Template::Scripts::Signal
