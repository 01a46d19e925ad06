#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

// A sound decoded to 16-bit signed samples, interleaved when there are two channels.
struct SoundData {
  int sampleRate = 0;
  int channels = 0;
  std::vector<std::int16_t> samples;

  double seconds() const {
    return sampleRate > 0 && channels > 0
               ? static_cast<double>(samples.size()) / (sampleRate * channels)
               : 0.0;
  }
};

// Decodes a RIFF/WAVE file of PCM samples (8 or 16 bits, mono or stereo). Anything else, or a
// short or damaged file, throws std::runtime_error with `file` and what is wrong.
SoundData DecodeWav(std::span<const std::uint8_t> bytes, const std::string& file);

// Reads and decodes a WAV file; throws std::runtime_error naming the file.
SoundData ReadWavFile(const std::string& path);

}  // namespace engine
