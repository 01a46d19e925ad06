#pragma once

#include <memory>

#include "engine/audio/audio_device.h"

namespace engine {

// The system's default sound output through OpenAL (OpenAL Soft on the desktop, Emscripten's
// Web Audio library in the browser), or the null device when there is none.
std::shared_ptr<IAudioDevice> OpenAudioDevice();

}  // namespace engine
