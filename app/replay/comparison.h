#pragma once

// How a replay's run is held against its recording, in words a person can act on: the first
// line two lists disagree on, the first preference that differs. (Digests are compared by
// engine::FirstDifference.)

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace app::replay {

// The first line two lists of lines disagree on, in words; nothing when they agree.
std::optional<std::string> FirstLineDifference(const std::vector<std::string>& recorded,
                                               const std::vector<std::string>& now,
                                               const std::string& what);

// The first preference missing, changed or new in `now`, in words; nothing when they agree.
std::optional<std::string> PrefsDifference(const std::map<std::string, int>& recorded,
                                           const std::map<std::string, int>& now);

}  // namespace app::replay
