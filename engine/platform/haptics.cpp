#include "engine/platform/haptics.h"

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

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

std::string_view FormatHapticLine(const HapticRequest& request, std::string_view time,
                                  std::string& out) {
  // Every text in the line is plain ASCII without quotes or backslashes (the type names and the
  // timestamp), so no escaping is needed: the bytes are those a JSON writer makes of the object.
  char controller[16];
  const auto [end, error] =
      std::to_chars(controller, controller + sizeof controller, request.controllerId);
  using detail::JsonBool;
  out.clear();
  out.append(R"({"haptic":")")
      .append(ToString(request.type))
      .append(R"(","vibrateFallback":)")
      .append(JsonBool(request.defaultToRegularVibrate))
      .append(R"(,"rumble":)")
      .append(JsonBool(request.alsoRumble))
      .append(R"(,"controller":)")
      .append(controller, error == std::errc{} ? end : controller)
      .append(R"(,"time":")")
      .append(time)
      .append(R"("})");
  return out;
}

namespace {

constexpr std::string_view kHapticsFile = "haptics.jsonl";
// The longest line: the longest type name, both flags false, the lowest controller id, the time.
constexpr std::size_t kHapticLineRoom = 160;

}  // namespace

void FileHaptics::Play(const HapticRequest& request) {
  char time[detail::kUtcTimestampRoom];
  detail::AppendToDataFile(kHapticsFile, FormatHapticLine(request, detail::FormatUtcTimestamp(time),
                                                          detail::DataLineBuffer()));
}

void FileHaptics::Prepare() {
  detail::PrepareDataFile(kHapticsFile, kHapticLineRoom);
}

IHaptics& Haptics::Device() {
  return *Current();
}

void Haptics::Use(std::shared_ptr<IHaptics> device) {
  // Passing null restores a new file device, so Device() always has an object to dereference.
  Current() = device ? std::move(device) : std::make_shared<FileHaptics>();
}

}  // namespace engine
