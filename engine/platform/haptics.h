#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class HapticType {
  Selection,
  Success,
  Warning,
  Failure,
  LightImpact,
  MediumImpact,
  HeavyImpact,
  RigidImpact,
  SoftImpact
};

// One haptic request. `defaultToRegularVibrate`: fall back to a plain vibration where the device
// has no haptics. `alsoRumble`: also rumble game controllers. `controllerId` -1 addresses all.
struct HapticRequest {
  HapticType type = HapticType::LightImpact;
  bool defaultToRegularVibrate = false;
  bool alsoRumble = false;
  int controllerId = -1;
  friend bool operator==(const HapticRequest&, const HapticRequest&) = default;
};

class IHaptics {
 public:
  virtual ~IHaptics() = default;
  virtual void Play(const HapticRequest& request) = 0;
  // Makes ready, at start-up, what the first haptic takes, so that it allocates nothing in play.
  // It plays nothing.
  virtual void Prepare() {}
};

// Desktop backend: no motor, so each haptic is appended as a JSON line to `haptics.jsonl` in the
// data folder. Prepared, the first one neither allocates nor opens the file any earlier.
class FileHaptics final : public IHaptics {
 public:
  void Play(const HapticRequest& request) override;
  void Prepare() override;
};

class RecordingHaptics final : public IHaptics {
 public:
  void Play(const HapticRequest& request) override { played.push_back(request); }
  std::vector<HapticRequest> played;
};

// The game-wide haptics device; a FileHaptics until something else is installed.
class Haptics {
 public:
  static IHaptics& Device();
  static void Use(std::shared_ptr<IHaptics> device);
  // The device made (the first time) and prepared: for start-up, once the data folder is set.
  static void Prepare() { Device().Prepare(); }
};

const char* ToString(HapticType type);

// The line FileHaptics writes for `request` at `time` (a UTC timestamp), put together in `out`,
// whose buffer is reused. The bytes are the JSON object {haptic, vibrateFallback, rumble,
// controller, time} in that order.
std::string_view FormatHapticLine(const HapticRequest& request, std::string_view time,
                                  std::string& out);

}  // namespace engine
