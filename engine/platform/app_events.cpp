/*
 * Turns app events into JSON and routes them through one replaceable, process-wide backend. The
 * file backend and the public formatter share one builder, so their lines differ only in the time.
 */
#include "engine/platform/app_events.h"

#include <nlohmann/json.hpp>

#include "engine/platform/jsonl_log.h"

namespace engine {

namespace {

nlohmann::ordered_json EventObject(const std::string& name, float valueToSum,
                                   const AppEventParams& parameters) {
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  for (const auto& entry : parameters) {
    // A repeated parameter name overwrites the earlier value but keeps its first position.
    std::visit([&](const auto& v) { params[entry.first] = v; }, entry.second);
  }
  nlohmann::ordered_json line;
  line["event"] = name;
  line["value"] = valueToSum;
  line["params"] = std::move(params);
  return line;
}

std::shared_ptr<IAppEventsSdk>& Current() {
  static std::shared_ptr<IAppEventsSdk> sdk = std::make_shared<FileAppEvents>();
  return sdk;
}

}  // namespace

std::string FormatAppEvent(const std::string& name, float valueToSum,
                           const AppEventParams& parameters) {
  return EventObject(name, valueToSum, parameters).dump();
}

void FileAppEvents::LogAppEvent(const std::string& name, float valueToSum,
                                const AppEventParams& parameters) {
  auto line = EventObject(name, valueToSum, parameters);
  // Added here and not in the builder, so FormatAppEvent gives the same text for the same event.
  line["time"] = detail::UtcTimestamp();
  detail::AppendToDataFile("events.jsonl", line.dump());
}

IAppEventsSdk& AppEvents::Sdk() {
  return *Current();
}

void AppEvents::Use(std::shared_ptr<IAppEventsSdk> sdk) {
  // Null brings back a new file backend. A reference taken earlier from Sdk() lasts only while
  // something still owns the old one.
  Current() = sdk ? std::move(sdk) : std::make_shared<FileAppEvents>();
}

}  // namespace engine
