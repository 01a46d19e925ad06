#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "savable/byte_readers.h"
#include "savable/data_source.h"

namespace Template::Scripts::Savable {

// Where the first entry of each id sits in one section, kept in step with its arrays so lookups
// do not scan. Repeated ids (only a damaged file has them) map to their first entry. Open
// addressing over a power-of-two table: a lookup is a multiply, a shift and usually one probe.
class IdIndex {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  void Rebuild(const std::vector<std::uint16_t>& ids) {
    slots_.clear();
    size_ = 0;
    Reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) Insert(ids[i], i);
  }
  void Added(std::uint16_t id, std::size_t at) {
    Reserve(size_ + 1);
    Insert(id, at);
  }
  std::size_t Find(std::uint16_t id) const {
    if (slots_.empty()) return npos;
    for (std::size_t h = Home(id);; h = (h + 1) & mask_) {
      const Slot& slot = slots_[h];
      if (slot.key == id) return slot.index;
      if (slot.key == kEmpty) return npos;
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  struct Slot {
    std::uint32_t key;
    std::uint32_t index;
  };

  std::size_t Home(std::uint16_t id) const {
    return static_cast<std::size_t>((std::uint32_t{id} * 2654435769u) >> shift_);
  }
  // At most half full, so probes stay short.
  void Reserve(std::size_t entries) {
    if (!slots_.empty() && entries * 2 <= slots_.size()) return;
    std::size_t capacity = 16;
    int bits = 4;
    while (capacity < entries * 2) {
      capacity *= 2;
      ++bits;
    }
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{kEmpty, 0});
    mask_ = capacity - 1;
    shift_ = 32 - bits;
    size_ = 0;
    for (const Slot& slot : old) {
      if (slot.key != kEmpty) Insert(static_cast<std::uint16_t>(slot.key), slot.index);
    }
  }
  // Keeps the first position of an id already present.
  void Insert(std::uint16_t id, std::size_t at) {
    for (std::size_t h = Home(id);; h = (h + 1) & mask_) {
      Slot& slot = slots_[h];
      if (slot.key == id) return;
      if (slot.key == kEmpty) {
        slot = Slot{id, static_cast<std::uint32_t>(at)};
        ++size_;
        return;
      }
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  std::size_t mask_ = 0;
  int shift_ = 32;
};

template <class T>
constexpr const char* SectionName() {
  if constexpr (std::is_same_v<T, std::int32_t>)
    return "int";
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return "uint";
  else if constexpr (std::is_same_v<T, std::int64_t>)
    return "long";
  else if constexpr (std::is_same_v<T, std::uint64_t>)
    return "ulong";
  else if constexpr (std::is_same_v<T, float>)
    return "float";
  else if constexpr (std::is_same_v<T, double>)
    return "double";
  else if constexpr (std::is_same_v<T, std::string>)
    return "string";
  else
    return "ushort";
}

// Functions on one type's section: its count, id array and value array. The optional index
// replaces the linear scans; it must describe `ids` when given and is kept in step here.
namespace SavableAPIUtils {

// `count` values, each from one reader.Read(), in order. The reader decides what a short file
// yields; this does not ask it first.
template <class T>
std::vector<T> Create(std::uint16_t count, IByteReader<T>& reader) {
  std::vector<T> values;
  values.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) values.push_back(reader.Read());
  return values;
}

template <class T>
std::size_t FirstIndexOf(const std::vector<std::uint16_t>& ids, std::size_t limit, std::uint16_t id,
                         const IdIndex* index) {
  if (index != nullptr) {
    const std::size_t at = index->Find(id);
    return at < limit ? at : IdIndex::npos;
  }
  for (std::size_t i = 0; i < limit && i < ids.size(); ++i) {
    if (ids[i] == id) return i;
  }
  return IdIndex::npos;
}

// Overwrites the first entry with the id, or appends a new entry at the end. A section already
// holding 65535 entries refuses a new id: its count could not say 65536 in the file.
template <class T>
void Update(std::uint16_t& count, std::vector<std::uint16_t>& ids, std::vector<T>& array,
            std::uint16_t id, T value, IdIndex* index = nullptr) {
  if (count > 0) {
    const std::size_t at = FirstIndexOf<T>(ids, count, id, index);
    if (at != IdIndex::npos) {
      array.at(at) = std::move(value);
      return;
    }
  }
  if (count >= kMaxEntriesPerType) {
    throw std::length_error(std::string("the ") + SectionName<T>() +
                            " section is full (65535 entries): cannot add id " +
                            std::to_string(id));
  }
  if (ids.size() < count || array.size() < count) {
    throw std::out_of_range(std::string("the ") + SectionName<T>() +
                            " section holds fewer entries than its count");
  }
  ids.resize(count);
  array.resize(count);
  ids.push_back(id);
  array.push_back(std::move(value));
  ++count;
  if (index != nullptr) index->Added(id, count - 1u);
}

// The value of the first entry with the id. An absent id gets the default stored as a new entry
// (unless the section is full, when the default is only returned).
template <class T>
T GetValue(std::uint16_t& count, std::vector<std::uint16_t>& ids, std::vector<T>& array,
           std::uint16_t id, T defaultValue, IdIndex* index = nullptr) {
  const std::size_t at = FirstIndexOf<T>(ids, ids.size(), id, index);
  if (at != IdIndex::npos) return array.at(at);
  if (count < kMaxEntriesPerType) Update(count, ids, array, id, defaultValue, index);
  return defaultValue;
}

// Removes the last entry with the id, keeping the order of the others; an absent id changes
// nothing.
template <class T>
void Delete(std::vector<std::uint16_t>& ids, std::vector<T>& array, std::uint16_t& countArray,
            std::uint16_t id, IdIndex* index = nullptr) {
  std::size_t last = IdIndex::npos;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == id) last = i;
  }
  if (last == IdIndex::npos) return;
  if (array.size() <= last) {
    throw std::out_of_range(std::string("the ") + SectionName<T>() +
                            " section holds fewer values than ids");
  }
  const std::size_t oldLength = ids.size();
  ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(last));
  array.erase(array.begin() + static_cast<std::ptrdiff_t>(last));
  countArray = static_cast<std::uint16_t>(oldLength - 1);
  if (index != nullptr) index->Rebuild(ids);
}

}  // namespace SavableAPIUtils

}  // namespace Template::Scripts::Savable
