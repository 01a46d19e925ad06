#include "framework/signal/signal_bus.h"

#include <boost/core/demangle.hpp>
#include <string>

#include "engine/core/log.h"

namespace Template::Scripts::Signal {

namespace detail {

std::size_t AssignSignalTypeId(std::atomic<std::size_t>& id) {
  static std::atomic<std::size_t> next{0};
  const std::size_t fresh = next.fetch_add(1, std::memory_order_relaxed) + 1;
  std::size_t seen = 0;
  // Two first asks at once: one number wins, the other is never used.
  if (id.compare_exchange_strong(seen, fresh, std::memory_order_relaxed)) return fresh - 1;
  return seen - 1;
}

const std::shared_ptr<engine::detail::Life>& NoTarget() {
  static const std::shared_ptr<engine::detail::Life> none =
      std::make_shared<engine::detail::Life>(engine::detail::Life{nullptr});
  return none;
}

void ReportHandlerFailure(const std::type_info& record, std::exception_ptr error) {
  engine::Log::Exception(
      "SignalBus: a handler of " + boost::core::demangle(record.name()) + " failed",
      std::move(error));
}

}  // namespace detail

void SignalBus::Clear() {
  // A list that is being walked right now is emptied in place and dropped later; the others go.
  for (detail::Slot& slot : lists_) {
    if (!slot.list) continue;
    if (slot.list->delivering > 0) {
      slot.list->RemoveAll();  // the handlers stay where they are, marked
    } else {
      slot = detail::Slot{};
    }
  }
}

}  // namespace Template::Scripts::Signal
