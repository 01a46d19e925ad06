/*
 * Keeps seven typed sections of id-value entries in memory and answers saves, deletes and reads
 * from them. The typed methods pass their section's count, arrays and index to shared templates:
 * numeric overwrites normally go through a sequence counter without a lock, while appends, deletes
 * and string changes take dataMutex_. A completed save or delete then raises the change counter,
 * which leads the worker to call DataSource() for a snapshot to write.
 */
#include "savable/savable_api.h"

#include <atomic>
#include <thread>
#include <type_traits>
#include <utility>

namespace Template::Scripts::Savable {

// No worker runs until the last statement, so the load and the index builds need no lock.
// StartAutoSave() must stay last because the loop may copy _data at once.
SavableAPI::SavableAPI(SavableContext context, std::shared_ptr<IFileInterface> file)
    : _savable(std::move(context), std::move(file), *this) {
  _savable.ReadFile(_data);
  indexes_[kInt].Rebuild(_data.IntIds);
  indexes_[kUInt].Rebuild(_data.UIntIds);
  indexes_[kLong].Rebuild(_data.LongIds);
  indexes_[kULong].Rebuild(_data.ULongIds);
  indexes_[kFloat].Rebuild(_data.FloatIds);
  indexes_[kDouble].Rebuild(_data.DoubleIds);
  indexes_[kString].Rebuild(_data.StringIds);
  _savable.StartAutoSave();
}

SavableAPI::~SavableAPI() {
  // The worker reads _data through this object, which is torn down before the worker member.
  _savable.Dispose();
  // Dispose() only asks the loop to stop; this wait ensures no snapshot is still reading _data
  // when the members go. On the worker's own thread, inside a file callback, Join() detaches
  // instead.
  _savable.Join();
}

namespace {

// A number can be replaced by one atomic store; a std::string cannot, so its changes need the
// lock.
template <class T>
constexpr bool kLockFreeOverwrite = !std::is_same_v<T, std::string>;

// Acquire, so the sequence check after a copy cannot move before the loads of the copy.
template <class T>
T AtomicLoad(const T& value) {
  // The object itself is not const; atomic_ref only needs a mutable reference to exist.
  return std::atomic_ref<T>(const_cast<T&>(value)).load(std::memory_order_acquire);
}

template <class T>
void CopyValues(const std::vector<T>& from, std::vector<T>& to) {
  if constexpr (kLockFreeOverwrite<T>) {
    to.resize(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) to[i] = AtomicLoad(from[i]);
  } else {
    to = from;
  }
}

}  // namespace

template <class T>
void SavableAPI::Save(Section s, std::uint16_t& count, std::vector<std::uint16_t>& ids,
                      std::vector<T>& values, std::uint16_t id, T value) {
  if constexpr (kLockFreeOverwrite<T>) {
    // Find() gives npos, the largest size_t, for an absent id, so one comparison covers both
    // cases: with ids {7, 9, 4}, id 9 gives 1 and passes, while id 5 gives npos and takes the
    // lock.
    const std::size_t at = indexes_[s].Find(id);
    if (at < count && !copyWanted_.load(std::memory_order_relaxed)) {
      // With a single writer, a plain load and store can advance the sequence. From 6 it goes to 7
      // before the value is stored and to 8 after, so a copy begun at 6 that picked up the new
      // value is repeated.
      const std::uint64_t seq = sequence_.load(std::memory_order_relaxed);
      sequence_.store(seq + 1, std::memory_order_relaxed);
      // Release on the value itself (not a fence, which ThreadSanitizer cannot follow): a copy
      // that sees the new value also sees the odd sequence and retries.
      std::atomic_ref<T>(values[at]).store(value, std::memory_order_release);
      sequence_.store(seq + 2, std::memory_order_release);
      CountChange();
      return;
    }
  }
  {
    std::lock_guard lock(dataMutex_);
    SavableAPIUtils::Update(count, ids, values, id, std::move(value), &indexes_[s]);
  }
  // Counted only after the data has changed: the worker reads the counter before it copies, so a
  // count it has seen means the copy holds that change. A full section throws above and is not
  // counted.
  CountChange();
}

template <class T>
void SavableAPI::Delete(Section s, std::uint16_t& count, std::vector<std::uint16_t>& ids,
                        std::vector<T>& values, std::uint16_t id) {
  {
    std::lock_guard lock(dataMutex_);
    // Lookups use the first entry with an id but this removes the last, so after deleting 3 from
    // ids {3, 8, 3} a get of 3 still finds entry 0.
    SavableAPIUtils::Delete(ids, values, count, id, &indexes_[s]);
  }
  CountChange();
}

template <class T>
T SavableAPI::Get(Section s, std::uint16_t& count, std::vector<std::uint16_t>& ids,
                  std::vector<T>& values, std::uint16_t id, T defaultValue) {
  const std::size_t at = indexes_[s].Find(id);
  if (at < values.size()) {
    if constexpr (kLockFreeOverwrite<T>)
      return AtomicLoad(values[at]);
    else
      return values[at];
  }
  // The id is absent, so GetValue() may append the default, which changes the arrays and needs the
  // lock. Without CountChange(), that entry reaches the file only in a snapshot prompted by some
  // other change.
  std::lock_guard lock(dataMutex_);
  return SavableAPIUtils::GetValue(count, ids, values, id, std::move(defaultValue), &indexes_[s]);
}

void SavableAPI::SaveInt(std::uint16_t id, std::int32_t value) {
  Save(kInt, _data.CountInts, _data.IntIds, _data.Ints, id, value);
}
void SavableAPI::SaveUInt(std::uint16_t id, std::uint32_t value) {
  Save(kUInt, _data.CountUInts, _data.UIntIds, _data.UInts, id, value);
}
void SavableAPI::SaveLong(std::uint16_t id, std::int64_t value) {
  Save(kLong, _data.CountLong, _data.LongIds, _data.Longs, id, value);
}
void SavableAPI::SaveULong(std::uint16_t id, std::uint64_t value) {
  Save(kULong, _data.CountULong, _data.ULongIds, _data.ULongs, id, value);
}
void SavableAPI::SaveFloat(std::uint16_t id, float value) {
  Save(kFloat, _data.CountFloat, _data.FloatIds, _data.Floats, id, value);
}
void SavableAPI::SaveDouble(std::uint16_t id, double value) {
  Save(kDouble, _data.CountDouble, _data.DoubleIds, _data.Doubles, id, value);
}
void SavableAPI::SaveString(std::uint16_t id, const std::string& value) {
  Save(kString, _data.CountString, _data.StringIds, _data.Strings, id, SanitizeUtf8(value));
}

void SavableAPI::DeleteInt(std::uint16_t id) {
  Delete(kInt, _data.CountInts, _data.IntIds, _data.Ints, id);
}
void SavableAPI::DeleteUInt(std::uint16_t id) {
  Delete(kUInt, _data.CountUInts, _data.UIntIds, _data.UInts, id);
}
void SavableAPI::DeleteLong(std::uint16_t id) {
  Delete(kLong, _data.CountLong, _data.LongIds, _data.Longs, id);
}
void SavableAPI::DeleteULong(std::uint16_t id) {
  Delete(kULong, _data.CountULong, _data.ULongIds, _data.ULongs, id);
}
void SavableAPI::DeleteFloat(std::uint16_t id) {
  Delete(kFloat, _data.CountFloat, _data.FloatIds, _data.Floats, id);
}
void SavableAPI::DeleteDouble(std::uint16_t id) {
  Delete(kDouble, _data.CountDouble, _data.DoubleIds, _data.Doubles, id);
}
void SavableAPI::DeleteString(std::uint16_t id) {
  Delete(kString, _data.CountString, _data.StringIds, _data.Strings, id);
}

std::int32_t SavableAPI::GetInt(std::uint16_t id, std::int32_t defaultValue) {
  return Get(kInt, _data.CountInts, _data.IntIds, _data.Ints, id, defaultValue);
}
std::uint32_t SavableAPI::GetUInt(std::uint16_t id, std::uint32_t defaultValue) {
  return Get(kUInt, _data.CountUInts, _data.UIntIds, _data.UInts, id, defaultValue);
}
std::int64_t SavableAPI::GetLong(std::uint16_t id, std::int64_t defaultValue) {
  return Get(kLong, _data.CountLong, _data.LongIds, _data.Longs, id, defaultValue);
}
std::uint64_t SavableAPI::GetULong(std::uint16_t id, std::uint64_t defaultValue) {
  return Get(kULong, _data.CountULong, _data.ULongIds, _data.ULongs, id, defaultValue);
}
// Widening keeps the float's own rounding: a stored 0.1f comes back as about 0.100000001, which
// does not equal the double 0.1.
double SavableAPI::GetFloat(std::uint16_t id, float defaultValue) {
  return static_cast<double>(
      Get(kFloat, _data.CountFloat, _data.FloatIds, _data.Floats, id, defaultValue));
}
double SavableAPI::GetDouble(std::uint16_t id, double defaultValue) {
  return Get(kDouble, _data.CountDouble, _data.DoubleIds, _data.Doubles, id, defaultValue);
}
std::string SavableAPI::GetString(std::uint16_t id, const std::string& defaultValue) {
  // The default is sanitized too, because an absent id stores it as an entry.
  return Get(kString, _data.CountString, _data.StringIds, _data.Strings, id,
             SanitizeUtf8(defaultValue));
}

std::vector<std::uint16_t> SavableAPI::GetAllIdsOfString() const {
  std::lock_guard lock(dataMutex_);
  return _data.StringIds;
}

Savable::DataSource SavableAPI::DataSource() const {
  std::lock_guard lock(dataMutex_);
  Savable::DataSource copy;
  for (int attempt = 0;; ++attempt) {
    // After three failed tries (0, 1 and 2) the flag steers numeric saves to dataMutex_, held
    // here, so a steady stream of overwrites cannot keep the copy retrying forever.
    if (attempt == 3) copyWanted_.store(true, std::memory_order_relaxed);
    const std::uint64_t before = sequence_.load(std::memory_order_acquire);
    if (before % 2 != 0) {
      std::this_thread::yield();
      continue;
    }
    // The lock keeps counts, ids and strings fixed; only numbers can change during the copy and
    // force another round.
    copy.CountInts = _data.CountInts;
    copy.CountUInts = _data.CountUInts;
    copy.CountLong = _data.CountLong;
    copy.CountULong = _data.CountULong;
    copy.CountFloat = _data.CountFloat;
    copy.CountDouble = _data.CountDouble;
    copy.CountString = _data.CountString;
    copy.IntIds = _data.IntIds;
    copy.UIntIds = _data.UIntIds;
    copy.LongIds = _data.LongIds;
    copy.ULongIds = _data.ULongIds;
    copy.FloatIds = _data.FloatIds;
    copy.DoubleIds = _data.DoubleIds;
    copy.StringIds = _data.StringIds;
    copy.Strings = _data.Strings;
    CopyValues(_data.Ints, copy.Ints);
    CopyValues(_data.UInts, copy.UInts);
    CopyValues(_data.Longs, copy.Longs);
    CopyValues(_data.ULongs, copy.ULongs);
    CopyValues(_data.Floats, copy.Floats);
    CopyValues(_data.Doubles, copy.Doubles);
    if (sequence_.load(std::memory_order_relaxed) == before) break;
  }
  copyWanted_.store(false, std::memory_order_relaxed);
  return copy;
}

// Does not wait for the worker, so a write in progress may still finish after this returns.
void SavableAPI::Dispose() {
  _savable.Dispose();
}

}  // namespace Template::Scripts::Savable
