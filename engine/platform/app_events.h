#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

// A parameter value of an app event: the game sends integers and strings.
using AppEventValue = std::variant<int, std::string>;
// Parameters in the order they were added (the readable log keeps that order).
using AppEventParams = std::vector<std::pair<std::string, AppEventValue>>;

// The app-events analytics SDK, as the game calls it.
class IAppEventsSdk {
 public:
  virtual ~IAppEventsSdk() = default;
  virtual bool IsInitialized() const = 0;
  // Starts the SDK; the game passes no callbacks.
  virtual void Init() = 0;
  // Reports that the app was brought to the front.
  virtual void ActivateApp() = 0;
  virtual void LogAppEvent(const std::string& name, float valueToSum,
                           const AppEventParams& parameters) = 0;
};

// Desktop backend: there is no analytics server, so every event is appended as one JSON object
// to `events.jsonl` in the data folder, {"event":…,"value":…,"params":{…},"time":…}, for a person
// (or a test) to read what the game sent.
class FileAppEvents final : public IAppEventsSdk {
 public:
  bool IsInitialized() const override { return initialized_; }
  void Init() override { initialized_ = true; }
  void ActivateApp() override { ++activations_; }
  void LogAppEvent(const std::string& name, float valueToSum,
                   const AppEventParams& parameters) override;
  int activations() const { return activations_; }

 private:
  bool initialized_ = false;
  int activations_ = 0;
};

// Keeps every call in memory, for tests.
class RecordingAppEvents final : public IAppEventsSdk {
 public:
  struct Event {
    std::string name;
    float value;
    AppEventParams parameters;
  };
  bool IsInitialized() const override { return initialized_; }
  void Init() override {
    initialized_ = true;
    ++inits;
  }
  void ActivateApp() override { ++activations; }
  void LogAppEvent(const std::string& name, float valueToSum,
                   const AppEventParams& parameters) override {
    events.push_back({name, valueToSum, parameters});
  }
  void SetInitialized(bool value) { initialized_ = value; }

  std::vector<Event> events;
  int inits = 0;
  int activations = 0;

 private:
  bool initialized_ = false;
};

// One JSON line of `events.jsonl` without the time, as written by FileAppEvents.
std::string FormatAppEvent(const std::string& name, float valueToSum,
                           const AppEventParams& parameters);

// The game-wide SDK instance; a FileAppEvents until something else is installed.
class AppEvents {
 public:
  static IAppEventsSdk& Sdk();
  static void Use(std::shared_ptr<IAppEventsSdk> sdk);
};

}  // namespace engine
