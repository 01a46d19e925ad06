/*
 * Checks an attribution configuration, records each start as one JSON line with a masked token,
 * and holds the process-wide SDK object that callers reach through Attribution. A start validates
 * the token first, then stamps the time and formats the line into a reused buffer, falling back to
 * a JSON library when the visible part of the token would need escaping. The outcome of the
 * validation is both written in the line and returned, so a rejected token still leaves a record.
 */
#include "engine/platform/attribution.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/platform/jsonl_log.h"

namespace engine {

namespace {
// Built on the first call, so whichever of Sdk() or Use() comes first finds a FileAttribution
// already in place.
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

namespace {

// The last characters of a token its masked form shows: the rest are stars.
std::string_view ShownTail(std::string_view token) {
  // Four characters or fewer show nothing: a 4-character token becomes "****", while a
  // 12-character one becomes eight stars and its last four.
  return token.substr(token.size() > 4 ? token.size() - 4 : token.size());
}

void AppendMasked(std::string_view token, std::string& out) {
  const std::string_view tail = ShownTail(token);
  out.append(token.size() - tail.size(), '*').append(tail);
}

}  // namespace

std::string MaskedAppToken(std::string_view token) {
  std::string masked;
  AppendMasked(token, masked);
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
  // Reached only by a value outside the enum, since the switch returns for each enumerator.
  return "info";
}

// The returned view points into `out`, so it holds only until that buffer is next changed.
std::string_view FormatAttributionLine(const AttributionConfig& config, bool started,
                                       std::string_view time, std::string& out) {
  out.clear();
  // Letters, digits and the like go into JSON as they are; a quote, a backslash, a control or
  // a non-ASCII byte would need a JSON writer's care.
  for (char c : ShownTail(config.appToken)) {
    // Where char is signed, a non-ASCII byte is negative and caught by the first test; where it is
    // unsigned, by the second. Checking the tail is enough because the rest is written as stars.
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return {};
  }
  using detail::JsonBool;
  out.append(R"({"started":)").append(JsonBool(started)).append(R"(,"appToken":")");
  AppendMasked(config.appToken, out);
  out.append(R"(","environment":")")
      .append(ToString(config.environment))
      .append(R"(","allowSuppressLogLevel":)")
      .append(JsonBool(config.allowSuppressLogLevel))
      .append(R"(,"logLevel":")")
      .append(ToString(config.logLevel))
      .append(R"(","sendInBackground":)")
      .append(JsonBool(config.sendInBackground))
      .append(R"(,"time":")")
      .append(time)
      .append(R"("})");
  return out;
}

namespace {

constexpr std::string_view kAttributionFile = "attribution.jsonl";
// A line with a token of the valid length, and room to spare for the timestamp.
constexpr std::size_t kAttributionLineRoom = 256;

}  // namespace

void FileAttribution::Prepare() {
  detail::PrepareDataFile(kAttributionFile, kAttributionLineRoom);
}

bool FileAttribution::Start(const AttributionConfig& config) {
  const bool valid = IsValidAppToken(config.appToken);
  if (!valid) {
    // Gives the length only, which keeps the token itself out of the log.
    Log::Error("attribution: the app token must be 12 lowercase letters or digits (got " +
               std::to_string(config.appToken.size()) +
               " characters); attribution stays off for this run");
  }
  char time[detail::kUtcTimestampRoom];
  const std::string_view stamp = detail::FormatUtcTimestamp(time);
  const std::string_view formatted =
      FormatAttributionLine(config, valid, stamp, detail::DataLineBuffer());
  if (!formatted.empty()) {
    detail::AppendToDataFile(kAttributionFile, formatted);
    return valid;
  }
  // Only an invalid token gets here, as letters and digits pass the formatter. The ordered type
  // keeps keys as inserted, matching the formatter's order.
  nlohmann::ordered_json line;
  line["started"] = valid;
  line["appToken"] = MaskedAppToken(config.appToken);
  line["environment"] = ToString(config.environment);
  line["allowSuppressLogLevel"] = config.allowSuppressLogLevel;
  line["logLevel"] = ToString(config.logLevel);
  line["sendInBackground"] = config.sendInBackground;
  line["time"] = stamp;
  detail::AppendToDataFile(kAttributionFile, line.dump());
  return valid;
}

IAttributionSdk& Attribution::Sdk() {
  return *Current();
}

// Null puts a new FileAttribution back, so Sdk() has an object to dereference. The previous SDK
// loses this owner, so a reference taken earlier from Sdk() may no longer be valid.
void Attribution::Use(std::shared_ptr<IAttributionSdk> sdk) {
  Current() = sdk ? std::move(sdk) : std::make_shared<FileAttribution>();
}

}  // namespace engine
