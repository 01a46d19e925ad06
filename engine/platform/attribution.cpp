/*
 * Checks an attribution configuration, records each start attempt as a JSON line and reports
 * whether the token was accepted. Validation decides the result, while masking keeps the full
 * token out of the record. The backend sits behind a process-wide pointer that callers reach
 * through Sdk() and can replace through Use().
 */
#include "engine/platform/attribution.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/platform/jsonl_log.h"

namespace engine {

namespace {
std::shared_ptr<IAttributionSdk>& Current() {
  static std::shared_ptr<IAttributionSdk> sdk = std::make_shared<FileAttribution>();
  return sdk;
}
}  // namespace

bool IsValidAppToken(std::string_view token) {
  if (token.size() != 12) return false;
  for (char c : token) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    if (!lower && !digit) return false;
  }
  return true;
}

std::string MaskedAppToken(std::string_view token) {
  // A token of 12 characters such as abcdefgh1234 becomes ********1234. One of four or fewer is
  // masked entirely, since its last four characters would be the whole token.
  const std::size_t shown = token.size() > 4 ? 4 : 0;
  std::string masked(token.size() - shown, '*');
  masked.append(token.substr(token.size() - shown));
  return masked;
}

const char* ToString(AttributionEnvironment environment) {
  return environment == AttributionEnvironment::Production ? "production" : "sandbox";
}

const char* ToString(AttributionLogLevel level) {
  switch (level) {
    case AttributionLogLevel::Verbose:
      return "verbose";
    case AttributionLogLevel::Debug:
      return "debug";
    case AttributionLogLevel::Info:
      return "info";
    case AttributionLogLevel::Warn:
      return "warn";
    case AttributionLogLevel::Error:
      return "error";
    case AttributionLogLevel::Assert:
      return "assert";
    case AttributionLogLevel::Suppress:
      return "suppress";
  }
  // Reached only by a value outside the enum, as each named level returns above.
  return "info";
}

bool FileAttribution::Start(const AttributionConfig& config) {
  const bool valid = IsValidAppToken(config.appToken);
  if (!valid) {
    // The message gives the token's length and not its text, which may be a real token with a
    // typo.
    Log::Error("attribution: the app token must be 12 lowercase letters or digits (got " +
               std::to_string(config.appToken.size()) +
               " characters); attribution stays off for this run");
  }
  nlohmann::ordered_json line;
  // Rejected starts are recorded too, with false here.
  line["started"] = valid;
  line["appToken"] = MaskedAppToken(config.appToken);
  line["environment"] = ToString(config.environment);
  line["allowSuppressLogLevel"] = config.allowSuppressLogLevel;
  line["logLevel"] = ToString(config.logLevel);
  line["sendInBackground"] = config.sendInBackground;
  line["time"] = detail::UtcTimestamp();
  detail::AppendToDataFile("attribution.jsonl", line.dump());
  // Depends on the token alone: a line that could not be written does not make the start fail.
  return valid;
}

IAttributionSdk& Attribution::Sdk() {
  return *Current();
}

void Attribution::Use(std::shared_ptr<IAttributionSdk> sdk) {
  Current() = sdk ? std::move(sdk) : std::make_shared<FileAttribution>();
}

}  // namespace engine
