/*
 * Records haptic requests as JSON lines instead of driving a motor. Callers get the current device
 * from Device(), and the file device built on first use serves until Use() swaps it.
 */
#include "engine/platform/haptics.h"

#include <nlohmann/json.hpp>

#include "engine/platform/jsonl_log.h"

namespace engine {

namespace {
std::shared_ptr<IHaptics>& Current() {
  static std::shared_ptr<IHaptics> device = std::make_shared<FileHaptics>();
  return device;
}
}  // namespace

const char* ToString(HapticType type) {
  switch (type) {
    case HapticType::Selection:
      return "selection";
    case HapticType::Success:
      return "success";
    case HapticType::Warning:
      return "warning";
    case HapticType::Failure:
      return "failure";
    case HapticType::LightImpact:
      return "light_impact";
    case HapticType::MediumImpact:
      return "medium_impact";
    case HapticType::HeavyImpact:
      return "heavy_impact";
    case HapticType::RigidImpact:
      return "rigid_impact";
    case HapticType::SoftImpact:
      return "soft_impact";
  }
  // A value outside the enum is logged as the default type of HapticRequest.
  return "light_impact";
}

void FileHaptics::Play(const HapticRequest& request) {
  nlohmann::ordered_json line;
  line["haptic"] = ToString(request.type);
  line["vibrateFallback"] = request.defaultToRegularVibrate;
  line["rumble"] = request.alsoRumble;
  line["controller"] = request.controllerId;
  // The time of the call, taken as the line is built.
  line["time"] = detail::UtcTimestamp();
  detail::AppendToDataFile("haptics.jsonl", line.dump());
}

IHaptics& Haptics::Device() {
  return *Current();
}

void Haptics::Use(std::shared_ptr<IHaptics> device) {
  // Passing null restores a new file device, so Device() always has an object to dereference.
  Current() = device ? std::move(device) : std::make_shared<FileHaptics>();
}

}  // namespace engine
