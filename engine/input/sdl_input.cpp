/*
 * Translates SDL window, mouse, touch and keyboard events into the engine's input state. Mouse and
 * touch share one pointer: whichever presses first owns it until release, tracked by touchActive_
 * together with the held flag in the state. Positions are converted to drawable pixels with the
 * origin at the bottom left before they reach the state.
 */
#include "engine/input/sdl_input.h"

#include <SDL.h>

namespace engine {

// Scancodes name physical key positions, so W, A, S and D stay in the same place on other keyboard
// layouts.
KeyCode KeyFromScancode(int scancode) {
  switch (scancode) {
    case SDL_SCANCODE_SPACE:
      return KeyCode::Space;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return KeyCode::Return;
    case SDL_SCANCODE_ESCAPE:
    // The Android back button arrives as this scancode and acts as Escape.
    case SDL_SCANCODE_AC_BACK:
      return KeyCode::Escape;
    case SDL_SCANCODE_W:
      return KeyCode::W;
    case SDL_SCANCODE_A:
      return KeyCode::A;
    case SDL_SCANCODE_S:
      return KeyCode::S;
    case SDL_SCANCODE_D:
      return KeyCode::D;
    case SDL_SCANCODE_Q:
      return KeyCode::Q;
    case SDL_SCANCODE_E:
      return KeyCode::E;
    case SDL_SCANCODE_R:
      return KeyCode::R;
    case SDL_SCANCODE_UP:
      return KeyCode::Up;
    case SDL_SCANCODE_DOWN:
      return KeyCode::Down;
    case SDL_SCANCODE_LEFT:
      return KeyCode::Left;
    case SDL_SCANCODE_RIGHT:
      return KeyCode::Right;
    default:
      return KeyCode::None;
  }
}

SdlInputSource::SdlInputSource(Engine& engine, SDL_Window* window)
    : engine_(engine), window_(window) {}

Vec2 SdlInputSource::FromWindowPoint(float x, float y) const {
  int ww = 0, wh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GL_GetDrawableSize(window_, &pw, &ph);
  // Mouse events come in window units, which differ from pixels on high-density screens. In an
  // 800x600 window with a 1600x1200 drawable, the point (100, 50) becomes (200, 1100). A zero
  // window size falls back to a scale of 1 to avoid dividing by zero.
  const float sx = ww > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1.0f;
  const float sy = wh > 0 ? static_cast<float>(ph) / static_cast<float>(wh) : 1.0f;
  // SDL counts from the top; the game from the bottom.
  return Vec2(x * sx, static_cast<float>(ph) - y * sy);
}

Vec2 SdlInputSource::FromTouch(float x, float y) const {
  int pw = 0, ph = 0;
  SDL_GL_GetDrawableSize(window_, &pw, &ph);
  // SDL gives touches as fractions of the window, so (0.25, 0.25) on a 1600x1200 drawable becomes
  // (400, 900).
  return Vec2(x * static_cast<float>(pw), (1.0f - y) * static_cast<float>(ph));
}

void SdlInputSource::Poll(InputState& state, std::uint64_t) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        closeRequested_ = true;
        engine_.RequestQuit();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_RESIZED) {
          int pw = 0, ph = 0;
          SDL_GL_GetDrawableSize(window_, &pw, &ph);
          // An empty drawable is not passed on, so the engine keeps its last usable size.
          if (pw > 0 && ph > 0) engine_.SetScreenSize(pw, ph);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        // SDL can also report touches as mouse events under this id. Skipping them keeps one
        // finger from pressing the pointer twice.
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT &&
            !touchActive_) {
          state.PressPointer(
              FromWindowPoint(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        }
        break;
      case SDL_MOUSEBUTTONUP:
        // The held check drops the release of a button whose press was ignored, for example one
        // pressed during a touch and let go after the finger lifted.
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT &&
            !touchActive_ && state.pointerHeld) {
          state.ReleasePointer(
              FromWindowPoint(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        }
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID && !touchActive_) {
          state.MovePointer(
              FromWindowPoint(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
        }
        break;
      case SDL_FINGERDOWN:
        // Only the first finger drives the pointer; more fingers are ignored until it lifts.
        if (!touchActive_ && !state.pointerHeld) {
          touchActive_ = true;
          touchFinger_ = e.tfinger.fingerId;
          state.PressPointer(FromTouch(e.tfinger.x, e.tfinger.y));
        }
        break;
      case SDL_FINGERMOTION:
        if (touchActive_ && e.tfinger.fingerId == touchFinger_) {
          state.MovePointer(FromTouch(e.tfinger.x, e.tfinger.y));
        }
        break;
      case SDL_FINGERUP:
        if (touchActive_ && e.tfinger.fingerId == touchFinger_) {
          // The next finger to go down can now take the pointer. One already resting on the screen
          // stays ignored, because only a new press claims it.
          touchActive_ = false;
          state.ReleasePointer(FromTouch(e.tfinger.x, e.tfinger.y));
        }
        break;
      case SDL_KEYDOWN:
        // Repeats of a held key are dropped, since each would otherwise count as a new press.
        if (!e.key.repeat) {
          if (KeyCode k = KeyFromScancode(e.key.keysym.scancode); k != KeyCode::None)
            state.PressKey(k);
        }
        break;
      case SDL_KEYUP:
        if (KeyCode k = KeyFromScancode(e.key.keysym.scancode); k != KeyCode::None)
          state.ReleaseKey(k);
        break;
      default:
        break;
    }
  }
}

}  // namespace engine
