/*
 * Turns the browser's mouse, touch and keyboard callbacks into the game's input events. Listen
 * registers the callbacks with the source as their user pointer; they translate positions with
 * FromPage and queue events with Push. Poll later applies the queue to the input state in arrival
 * order. The mouseHeld and touchActive flags arbitrate between mouse and finger, so at most one of
 * them holds the pointer at a time.
 */
#include "engine/platform_web/web_input.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <utility>

#include "engine/platform_web/web_canvas.h"

namespace engine {

namespace {

// The canvas's box on the page, in CSS pixels: left, top, width, height.
EM_JS(void, fc_canvas_box, (const char* selector, double* box), {
  const canvas = document.querySelector(UTF8ToString(selector));
  const r = canvas ? canvas.getBoundingClientRect() : {left : 0, top : 0, width : 1, height : 1};
  HEAPF64[box >> 3] = r.left;
  HEAPF64[(box >> 3) + 1] = r.top;
  HEAPF64[(box >> 3) + 2] = r.width;
  HEAPF64[(box >> 3) + 3] = r.height;
});

WebInputSource& Source(void* user) {
  return *static_cast<WebInputSource*>(user);
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* user) {
  WebInputSource& s = Source(user);
  // A finger owns the pointer until it lifts, so mouse events must not move or release it
  // meanwhile.
  if (s.touchActive) return EM_FALSE;
  const Vec2 at = s.FromPage(e->clientX, e->clientY);
  switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
      if (e->button != 0 || s.mouseHeld) return EM_FALSE;
      s.mouseHeld = true;
      s.Push({InputEvent::Kind::PointerDown, at});
      return EM_TRUE;
    case EMSCRIPTEN_EVENT_MOUSEUP:
      // Releases are heard on the whole document, so one whose press began outside the canvas
      // arrives here too; without a held press it is dropped.
      if (e->button != 0 || !s.mouseHeld) return EM_FALSE;
      s.mouseHeld = false;
      s.Push({InputEvent::Kind::PointerUp, at});
      return EM_TRUE;
    default:
      s.Push({InputEvent::Kind::PointerMove, at});
      // Returning false leaves the browser's default handling in place, since moves anywhere on
      // the page pass through here.
      return EM_FALSE;
  }
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* user) {
  WebInputSource& s = Source(user);
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    // The list also holds fingers that are merely still down; only the changed ones caused this
    // event.
    if (!t.isChanged) continue;
    const Vec2 at = s.FromPage(t.clientX, t.clientY);
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
      // With finger A down, a second finger B is skipped here. When A lifts, B does not take over,
      // because its start has already passed; the next new touch does.
      if (s.touchActive || s.mouseHeld) continue;
      s.touchActive = true;
      s.touchId = t.identifier;
      s.Push({InputEvent::Kind::PointerDown, at});
    } else if (s.touchActive && t.identifier == s.touchId) {
      if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
        s.Push({InputEvent::Kind::PointerMove, at});
      } else {  // end or cancel
        s.touchActive = false;
        s.Push({InputEvent::Kind::PointerUp, at});
      }
    }
  }
  // Taken: no scrolling, no zoom, no mouse events made up from the touch.
  return EM_TRUE;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void* user) {
  const KeyCode key = KeyFromCode(e->code);
  if (key == KeyCode::None) return EM_FALSE;  // the browser's own keys stay the browser's
  if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
    // A held key queues a single KeyDown, but its repeats still return true, which keeps the
    // browser from scrolling on a held Space or arrow.
    if (!e->repeat) Source(user).Push({InputEvent::Kind::KeyDown, {}, key});
  } else {
    Source(user).Push({InputEvent::Kind::KeyUp, {}, key});
  }
  return EM_TRUE;
}

}  // namespace

// The codes name physical key positions, so W, A, S and D stay in the same place on every keyboard
// layout. The match is exact and case-sensitive.
KeyCode KeyFromCode(const std::string& code) {
  static constexpr std::array<std::pair<const char*, KeyCode>, 16> kKeys{{
      {"Space", KeyCode::Space},
      {"Enter", KeyCode::Return},
      {"NumpadEnter", KeyCode::Return},
      {"Escape", KeyCode::Escape},
      {"BrowserBack", KeyCode::Escape},
      {"KeyW", KeyCode::W},
      {"KeyA", KeyCode::A},
      {"KeyS", KeyCode::S},
      {"KeyD", KeyCode::D},
      {"KeyQ", KeyCode::Q},
      {"KeyE", KeyCode::E},
      {"KeyR", KeyCode::R},
      {"ArrowUp", KeyCode::Up},
      {"ArrowDown", KeyCode::Down},
      {"ArrowLeft", KeyCode::Left},
      {"ArrowRight", KeyCode::Right},
  }};
  for (const auto& [name, key] : kKeys) {
    if (code == name) return key;
  }
  return KeyCode::None;
}

namespace {

// Hands the page's events to `self`, or with nullptr takes them back, on the same targets.
void Listen(const char* canvas, WebInputSource* self) {
  // Emscripten removes a handler when it is given a null callback, so one list of targets serves
  // both registering and removing.
  const auto mouse = self ? OnMouse : nullptr;
  const auto touch = self ? OnTouch : nullptr;
  const auto key = self ? OnKey : nullptr;
  emscripten_set_mousedown_callback(canvas, self, EM_FALSE, mouse);
  // Release and moves on the whole page: a drag may leave the canvas and end outside it.
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, self, EM_FALSE, mouse);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, self, EM_FALSE, mouse);
  emscripten_set_touchstart_callback(canvas, self, EM_FALSE, touch);
  emscripten_set_touchmove_callback(canvas, self, EM_FALSE, touch);
  emscripten_set_touchend_callback(canvas, self, EM_FALSE, touch);
  emscripten_set_touchcancel_callback(canvas, self, EM_FALSE, touch);
  // Listening on the window means the canvas needs no keyboard focus.
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_FALSE, key);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, EM_FALSE, key);
}

}  // namespace

// The callbacks keep this object's address, and the canvas is held by reference, so the canvas
// must outlive the source.
WebInputSource::WebInputSource(WebCanvas& canvas) : canvas_(canvas) {
  pending_.reserve(64);
  Listen(canvas_.selector().c_str(), this);
}

// Without this, the next page event would reach a destroyed object through the stored pointer.
WebInputSource::~WebInputSource() {
  Listen(canvas_.selector().c_str(), nullptr);
}

// With a box at left 10, top 20, sized 300 by 600, and a buffer of 600 by 1200, both scales are 2:
// page point (110, 170) becomes x = 200 and y = 1200 - 300 = 900. The box is read anew on each
// call, so scrolling and layout changes are followed.
Vec2 WebInputSource::FromPage(double x, double y) const {
  double box[4] = {0.0, 0.0, 1.0, 1.0};
  fc_canvas_box(canvas_.selector().c_str(), box);
  // A hidden canvas has an empty box; the scale of 1 avoids dividing by zero.
  const double sx = box[2] > 0.0 ? canvas_.pixelWidth() / box[2] : 1.0;
  const double sy = box[3] > 0.0 ? canvas_.pixelHeight() / box[3] : 1.0;
  // The page counts from the top; the game from the bottom.
  return Vec2(static_cast<float>((x - box[0]) * sx),
              static_cast<float>(canvas_.pixelHeight() - (y - box[1]) * sy));
}

void WebInputSource::Poll(InputState& state, std::uint64_t) {
  // A press and release that both arrive between two polls are applied in order in the same call.
  for (const InputEvent& e : pending_) ApplyInputEvent(state, e);
  pending_.clear();
}

}  // namespace engine
