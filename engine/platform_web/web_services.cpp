#include "engine/platform_web/web_services.h"

#include <emscripten.h>

#include "engine/core/log.h"

namespace engine {

namespace {

EM_JS(void, fc_open_tab, (const char* url),
      { window.open(UTF8ToString(url), "_blank", "noopener,noreferrer"); });

// Only once the player has touched the page (sticky user activation): before that the browser
// refuses, and says so in the console every time.
EM_JS(void, fc_vibrate, (int milliseconds), {
  if (typeof navigator == "undefined" || typeof navigator.vibrate != "function") return;
  const touched =
      navigator.userActivation ? navigator.userActivation.hasBeenActive : !!Module.fcUserTouched;
  if (touched) {
    try {
      navigator.vibrate(milliseconds);
    } catch (e) {
      // Refused before the player touched the page: nothing to feel yet.
    }
  }
});

}  // namespace

void WebTabOpener::Open(const std::string& url) {
  if (!IsWebAddress(url)) {
    Log::Warning("not opening '" + url + "': only http and https addresses go to the browser");
    return;
  }
  fc_open_tab(url.c_str());
}

int WebVibration::Milliseconds(HapticType type) {
  switch (type) {
    case HapticType::Selection:
      return 8;
    case HapticType::LightImpact:
    case HapticType::SoftImpact:
      return 12;
    case HapticType::MediumImpact:
    case HapticType::Success:
      return 20;
    case HapticType::RigidImpact:
    case HapticType::Warning:
      return 30;
    case HapticType::HeavyImpact:
    case HapticType::Failure:
      return 40;
  }
  // Reached only by a value outside the listed cases, which gets the light impact's 12 ms.
  return 12;
}

void WebVibration::Play(const HapticRequest& request) {
  fc_vibrate(Milliseconds(request.type));
}

}  // namespace engine
