#include "engine/audio/wav.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace engine {
namespace {

[[noreturn]] void Fail(const std::string& file, const std::string& what) {
  throw std::runtime_error(file + ": " + what);
}

std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

SoundData DecodeWav(std::span<const std::uint8_t> bytes, const std::string& file) {
  if (bytes.size() < 12 || U32(bytes, 0) != 0x46464952u /* RIFF */ ||
      U32(bytes, 8) != 0x45564157u /* WAVE */) {
    Fail(file, "not a WAV file (no RIFF/WAVE header)");
  }
  SoundData out;
  int bits = 0;
  bool haveFormat = false;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t id = U32(bytes, at);
    const std::uint32_t size = U32(bytes, at + 4);
    const std::size_t body = at + 8;
    if (size > bytes.size() - body) Fail(file, "a chunk runs past the end of the file");
    if (id == 0x20746d66u /* "fmt " */) {
      if (size < 16) Fail(file, "the format chunk is too short");
      const std::uint16_t format = U16(bytes, body);
      out.channels = U16(bytes, body + 2);
      out.sampleRate = static_cast<int>(U32(bytes, body + 4));
      bits = U16(bytes, body + 14);
      if (format != 1)
        Fail(file, "only PCM samples are supported (format " + std::to_string(format) + ")");
      if (out.channels != 1 && out.channels != 2) {
        Fail(file, "expected 1 or 2 channels, not " + std::to_string(out.channels));
      }
      if (bits != 8 && bits != 16) Fail(file, "expected 8 or 16 bits a sample");
      if (out.sampleRate < 8000 || out.sampleRate > 192000) {
        Fail(file, "a sample rate of " + std::to_string(out.sampleRate) + " Hz");
      }
      haveFormat = true;
    } else if (id == 0x61746164u /* data */) {
      if (!haveFormat) Fail(file, "the data chunk comes before the format chunk");
      const std::size_t frameBytes = static_cast<std::size_t>(bits / 8 * out.channels);
      const std::size_t count = size / frameBytes * out.channels;
      if (count == 0) Fail(file, "no samples");
      out.samples.resize(count);
      for (std::size_t i = 0; i < count; ++i) {
        out.samples[i] = bits == 16 ? static_cast<std::int16_t>(U16(bytes, body + 2 * i))
                                    : static_cast<std::int16_t>((bytes[body + i] - 128) * 256);
      }
      return out;
    }
    at = body + size + (size & 1u);  // chunks are padded to an even length
  }
  Fail(file, haveFormat ? "no data chunk" : "no format chunk");
}

SoundData ReadWavFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, "cannot open the sound file");
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  return DecodeWav(bytes, path);
}

}  // namespace engine
