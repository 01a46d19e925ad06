#pragma once

#include <cstdint>

#include "savable/data_source.h"

namespace Template::Scripts::Savable {

// What the autosave worker reads of its store. Both are safe to call from the worker's thread
// while the game thread uses the store.
class ISavableContainer {
 public:
  virtual ~ISavableContainer() = default;
  // The change counter: one more for every save and delete.
  virtual std::uint64_t SavedTimes() const = 0;
  // A consistent copy of the record, as it stood between two store operations.
  virtual Savable::DataSource DataSource() const = 0;
};

}  // namespace Template::Scripts::Savable
