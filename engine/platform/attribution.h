#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"

namespace engine {

enum class AttributionEnvironment { Sandbox, Production };
enum class AttributionLogLevel { Verbose, Debug, Info, Warn, Error, Assert, Suppress };

// What the install-attribution SDK is started with.
struct AttributionConfig {
  AttributionConfig(std::string appToken, AttributionEnvironment environment,
                    bool allowSuppressLogLevel)
      : appToken(std::move(appToken)),
        environment(environment),
        allowSuppressLogLevel(allowSuppressLogLevel) {}

  void SetLogLevel(AttributionLogLevel level) { logLevel = level; }
  void SetSendInBackground(bool value) { sendInBackground = value; }

  std::string appToken;
  AttributionEnvironment environment;
  bool allowSuppressLogLevel;
  AttributionLogLevel logLevel = AttributionLogLevel::Info;
  bool sendInBackground = false;
};

// The SDK's token format: exactly 12 lowercase ASCII letters or digits.
bool IsValidAppToken(std::string_view token);

// The token with all but its last four characters masked, for logs a person reads: an app token
// identifies the game's account with the attribution service and stays out of plain logs.
std::string MaskedAppToken(std::string_view token);

// The SDK's own component; the game adds it to a scene object of its own before starting.
class AttributionSdkComponent final : public Component {};

class IAttributionSdk {
 public:
  virtual ~IAttributionSdk() = default;
  // Returns whether the SDK started; a rejected configuration is logged by the SDK itself.
  virtual bool Start(const AttributionConfig& config) = 0;
  // Makes ready, a frame or more ahead, what a start takes, so that starting allocates nothing.
  virtual void Prepare() {}
};

// Desktop backend: no attribution server, so a start is appended as one JSON line to
// `attribution.jsonl` in the data folder. An invalid token is an error in the log and a
// `"started":false` line; the game goes on without attribution. Prepared, a start with a valid
// token allocates nothing, and the file is not opened any earlier.
class FileAttribution final : public IAttributionSdk {
 public:
  bool Start(const AttributionConfig& config) override;
  void Prepare() override;
};

// The line FileAttribution writes for a start, put together in `out`, whose buffer is reused:
// the JSON object {started, appToken (masked), environment, allowSuppressLogLevel, logLevel,
// sendInBackground, time} in that order, as a JSON writer makes it. Empty when the masked token
// has a character JSON would escape (a token that is not valid anyway): the caller writes the
// line another way then.
std::string_view FormatAttributionLine(const AttributionConfig& config, bool started,
                                       std::string_view time, std::string& out);

// Keeps every configuration it was started with, for tests.
class RecordingAttribution final : public IAttributionSdk {
 public:
  bool Start(const AttributionConfig& config) override {
    starts.push_back(config);
    return IsValidAppToken(config.appToken);
  }
  std::vector<AttributionConfig> starts;
};

// The game-wide SDK instance; a FileAttribution until something else is installed.
class Attribution {
 public:
  static IAttributionSdk& Sdk();
  static void Use(std::shared_ptr<IAttributionSdk> sdk);
  // The SDK made (the first time) and prepared: for start-up, once the data folder is set.
  static void Prepare() { Sdk().Prepare(); }
};

const char* ToString(AttributionEnvironment environment);
const char* ToString(AttributionLogLevel level);

}  // namespace engine
