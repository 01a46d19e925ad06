#pragma once

// What a run leaves in its data folder that a recording keeps at its end and its replay must
// match: the run's events, times aside, its level outcomes among them, and its preferences.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace engine {
class DataFileLines;
}

namespace app {

// An events.jsonl line without its time, the same for two runs of the same game.
std::string EventWithoutTime(const std::string& line);

// The level outcomes among a run's events, one line each ("level 2: won"), in order.
std::vector<std::string> LevelOutcomes(const std::vector<std::string>& events);

namespace replay {

// The events.jsonl lines the run sent, times aside. Taken as they were sent rather than read back
// from the file: a run that takes the log past its size limit rotates it in the middle.
std::vector<std::string> RunEvents(const engine::DataFileLines& sent);

// The preferences in the folder's prefs.json; none when there is no such file.
std::map<std::string, int> FilePrefs(const std::filesystem::path& folder);

}  // namespace replay

}  // namespace app
