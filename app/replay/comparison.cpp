/*
 * Compares lines by position and preferences by key, returning a sentence at the first mismatch
 * and no value when both sides agree.
 */
#include "app/replay/comparison.h"

#include <algorithm>
#include <cstddef>

namespace app::replay {

namespace {

// An index past the end reads as "nothing", so lists of unequal length can be reported without
// reading out of range.
std::string Listed(const std::vector<std::string>& items, std::size_t i) {
  return i < items.size() ? items[i] : std::string("nothing");
}

}  // namespace

std::optional<std::string> FirstLineDifference(const std::vector<std::string>& recorded,
                                               const std::vector<std::string>& now,
                                               const std::string& what) {
  // Runs to the longer size: recorded {a, b} against now {a} gives "2 differs: recorded b, now
  // nothing" after `what`.
  for (std::size_t i = 0; i < std::max(recorded.size(), now.size()); ++i) {
    if (i < recorded.size() && i < now.size() && recorded[i] == now[i]) continue;
    return what + " " + std::to_string(i + 1) + " differs: recorded " + Listed(recorded, i) +
           ", now " + Listed(now, i);
  }
  return std::nullopt;
}

std::optional<std::string> PrefsDifference(const std::map<std::string, int>& recorded,
                                           const std::map<std::string, int>& now) {
  // Missing and changed keys are reported in key order, before a new key even if that sorts
  // earlier.
  for (const auto& [key, value] : recorded) {
    const auto it = now.find(key);
    if (it == now.end())
      return "prefs.json: " + key + " is missing (recorded " + std::to_string(value) + ")";
    if (it->second != value) {
      return "prefs.json: " + key + " is " + std::to_string(it->second) + ", recorded " +
             std::to_string(value);
    }
  }
  // Every recorded key has matched by now, so only additions can remain.
  for (const auto& [key, value] : now) {
    if (!recorded.count(key))
      return "prefs.json: " + key + " is new (" + std::to_string(value) + ")";
  }
  return std::nullopt;
}

}  // namespace app::replay
