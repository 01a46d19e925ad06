#include "engine/audio/page_audio.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include "engine/audio/audio.h"

namespace engine {
namespace {

// Emscripten's OpenAL makes its Web Audio context at start, suspended until a gesture; it
// resumes it on the first press, which a browser may not count as one (a touch's start is not).
// The release and the key are gestures everywhere, so each of them wakes the context while the
// page is shown. Runs inside the event, as a gesture must.
// clang-format off
EM_JS(void, fc_wake_sound_on_gestures, (), {
  const wake = function() {
    if (typeof AL === "undefined" || !AL.currentCtx || document.visibilityState !== "visible") {
      return;
    }
    const context = AL.currentCtx.audioCtx;
    if (context && context.state === "suspended" && !AL.paused) context.resume();
  };
  ["pointerup", "mouseup", "touchend", "keydown"].forEach(function(type) {
    document.addEventListener(type, wake, true);
  });
});
// clang-format on

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
  Audio::SetSuspended(event->hidden != 0);
  return EM_FALSE;
}

}  // namespace

void FollowThePageForSound() {
  fc_wake_sound_on_gestures();
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
}

}  // namespace engine
