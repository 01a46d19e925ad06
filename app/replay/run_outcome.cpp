/*
 * Reduces a run's events and preferences to strings and a map that two runs can compare directly.
 * RunEvents passes each sent line through EventWithoutTime, and LevelOutcomes picks the events
 * named for levels out of such a list.
 */
#include "app/replay/run_outcome.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/io/json_text.h"
#include "engine/platform/jsonl_log.h"
#include "engine/platform/preferences.h"

namespace app {

namespace {
using nlohmann::json;
}  // namespace

std::string EventWithoutTime(const std::string& line) {
  try {
    // Parsing and dumping again also evens out spacing and key order, as json keeps object keys
    // sorted: {"time":3,"event":"a"} becomes {"event":"a"}.
    json event = json::parse(line);
    if (event.is_object()) event.erase("time");
    return event.dump();
  } catch (const json::exception&) {
    return line;
  }
}

std::vector<std::string> LevelOutcomes(const std::vector<std::string>& events) {
  std::vector<std::string> outcomes;
  for (const auto& text : events) {
    // With exceptions off, a bad line gives a discarded value, which is no object and is skipped.
    const json event = json::parse(text, nullptr, false);
    if (!event.is_object() || !event.contains("event") || !event["event"].is_string()) continue;
    const std::string name = event["event"].get<std::string>();
    if (name.find("level") == std::string::npos && name.find("Level") == std::string::npos) {
      continue;
    }
    outcomes.push_back(event.dump());
  }
  return outcomes;
}

namespace replay {

std::vector<std::string> RunEvents(const engine::DataFileLines& sent) {
  std::vector<std::string> events;
  for (const std::string& line : sent.lines()) events.push_back(EventWithoutTime(line));
  return events;
}

std::map<std::string, int> FilePrefs(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto file = folder / "prefs.json";
  // A check that fails through ec counts as no file rather than throwing.
  if (!std::filesystem::exists(file, ec)) return {};
  return engine::ParsePreferences(engine::ReadTextFile(file), file.string());
}

}  // namespace replay

}  // namespace app
