// libFuzzer entry for the WAV reader: any bytes decode or are refused by an error, never more.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "engine/audio/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const engine::SoundData sound = engine::DecodeWav(std::span(data, size), "fuzz.wav");
    // What decodes is whole frames of a known layout.
    if (sound.samples.empty() || sound.samples.size() % sound.channels != 0) __builtin_trap();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
