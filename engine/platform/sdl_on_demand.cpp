// The SDL functions the game calls, each reaching SDL's own library, which is opened on the first
// call. The game's executable links this instead of SDL: a headless run (the bot, a replay, a
// scene tried without a display) never loads SDL, nor the forty-odd libraries of window systems
// and sound servers SDL needs, whose loading and linking took about half of every start. A new
// SDL call in the engine needs its line here; until it has one, the linker takes it from SDL
// itself and the executable loads SDL at start-up again (a test says so).
#include <SDL.h>

#include "engine/platform/on_demand_library.h"

namespace {

engine::OnDemandLibrary& Sdl() {
  static engine::OnDemandLibrary library("libSDL2-2.0.so.0");
  return library;
}

}  // namespace

// Each function finds its namesake once; without SDL it fails as SDL would, and SDL_GetError
// says why.
#define FC_SDL_FUNCTION(name) static const auto real = Sdl().Find<decltype(&::name)>(#name)

extern "C" {

int SDL_InitSubSystem(Uint32 flags) {
  FC_SDL_FUNCTION(SDL_InitSubSystem);
  return real ? real(flags) : -1;
}

void SDL_QuitSubSystem(Uint32 flags) {
  FC_SDL_FUNCTION(SDL_QuitSubSystem);
  if (real) real(flags);
}

const char* SDL_GetError(void) {
  FC_SDL_FUNCTION(SDL_GetError);
  return real ? real() : Sdl().error().c_str();
}

SDL_bool SDL_SetHint(const char* name, const char* value) {
  FC_SDL_FUNCTION(SDL_SetHint);
  return real ? real(name, value) : SDL_FALSE;
}

const char* SDL_GetCurrentVideoDriver(void) {
  FC_SDL_FUNCTION(SDL_GetCurrentVideoDriver);
  return real ? real() : nullptr;
}

int SDL_GL_SetAttribute(SDL_GLattr attr, int value) {
  FC_SDL_FUNCTION(SDL_GL_SetAttribute);
  return real ? real(attr, value) : -1;
}

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
  FC_SDL_FUNCTION(SDL_CreateWindow);
  return real ? real(title, x, y, w, h, flags) : nullptr;
}

void SDL_DestroyWindow(SDL_Window* window) {
  FC_SDL_FUNCTION(SDL_DestroyWindow);
  if (real) real(window);
}

SDL_GLContext SDL_GL_CreateContext(SDL_Window* window) {
  FC_SDL_FUNCTION(SDL_GL_CreateContext);
  return real ? real(window) : nullptr;
}

void SDL_GL_DeleteContext(SDL_GLContext context) {
  FC_SDL_FUNCTION(SDL_GL_DeleteContext);
  if (real) real(context);
}

int SDL_GL_MakeCurrent(SDL_Window* window, SDL_GLContext context) {
  FC_SDL_FUNCTION(SDL_GL_MakeCurrent);
  return real ? real(window, context) : -1;
}

int SDL_GL_SetSwapInterval(int interval) {
  FC_SDL_FUNCTION(SDL_GL_SetSwapInterval);
  return real ? real(interval) : -1;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
  FC_SDL_FUNCTION(SDL_GL_SwapWindow);
  if (real) real(window);
}

void SDL_GL_GetDrawableSize(SDL_Window* window, int* w, int* h) {
  FC_SDL_FUNCTION(SDL_GL_GetDrawableSize);
  if (real) return real(window, w, h);
  if (w) *w = 0;
  if (h) *h = 0;
}

void SDL_GetWindowSize(SDL_Window* window, int* w, int* h) {
  FC_SDL_FUNCTION(SDL_GetWindowSize);
  if (real) return real(window, w, h);
  if (w) *w = 0;
  if (h) *h = 0;
}

int SDL_PollEvent(SDL_Event* event) {
  FC_SDL_FUNCTION(SDL_PollEvent);
  return real ? real(event) : 0;
}

}  // extern "C"
