/*
 * Turns a WAV file into 16-bit samples. ReadWavFile loads the whole file into memory and passes it
 * to DecodeWav, which walks the chunks, remembers the format and returns at the first data chunk.
 * Refusals go through Fail, which throws with the file's name in front.
 */
#include "engine/audio/wav.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "engine/platform/unique_fd.h"

namespace engine {
namespace {

[[noreturn]] void Fail(const std::string& file, const std::string& what) {
  throw std::runtime_error(file + ": " + what);
}

// Built byte by byte, so neither alignment nor the machine's byte order matters. The caller must
// have checked that four bytes exist at this place.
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
  // Fewer than 8 bytes cannot hold a chunk header, so a short tail ends the walk and leads to the
  // failure below the loop.
  while (at + 8 <= bytes.size()) {
    const std::uint32_t id = U32(bytes, at);
    const std::uint32_t size = U32(bytes, at + 4);
    const std::size_t body = at + 8;
    // Compares with what is left instead of adding size to body, which cannot wrap: the loop
    // condition keeps body within the file. The reads inside the chunk rely on this check.
    if (size > bytes.size() - body) Fail(file, "a chunk runs past the end of the file");
    if (id == 0x20746d66u /* "fmt " */) {
      // The last field read below, the bits per sample, ends at byte 16.
      if (size < 16) Fail(file, "the format chunk is too short");
      const std::uint16_t format = U16(bytes, body);
      out.channels = U16(bytes, body + 2);
      const std::uint32_t rate = U32(bytes, body + 4);
      bits = U16(bytes, body + 14);
      if (format != 1)
        Fail(file, "only PCM samples are supported (format " + std::to_string(format) + ")");
      if (out.channels != 1 && out.channels != 2) {
        Fail(file, "expected 1 or 2 channels, not " + std::to_string(out.channels));
      }
      if (bits != 8 && bits != 16) Fail(file, "expected 8 or 16 bits a sample");
      if (rate < 8000 || rate > 192000) {
        Fail(file, "a sample rate of " + std::to_string(rate) + " Hz");
      }
      out.sampleRate = static_cast<int>(rate);
      haveFormat = true;
    } else if (id == 0x61746164u /* data */) {
      // Without a format bits is still 0, and the division by frameBytes would be by zero.
      if (!haveFormat) Fail(file, "the data chunk comes before the format chunk");
      const std::size_t frameBytes = static_cast<std::size_t>(bits / 8 * out.channels);
      // Counts whole frames only: 10 bytes of 16-bit stereo make 10 / 4 = 2 frames, so 4 samples,
      // and the last 2 bytes are dropped.
      const std::size_t count = size / frameBytes * out.channels;
      if (count == 0) Fail(file, "no samples");
      out.samples.resize(count);
      if (bits == 16 && std::endian::native == std::endian::little) {
        // The file's byte order is the machine's: the samples are the bytes as they are.
        std::memcpy(out.samples.data(), bytes.data() + body, count * sizeof(std::int16_t));
        return out;
      }
      // Reached by 8-bit sounds, and by 16-bit ones on a big-endian machine.
      for (std::size_t i = 0; i < count; ++i) {
        // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and
        // 255 becomes 32512.
        out.samples[i] = bits == 16 ? static_cast<std::int16_t>(U16(bytes, body + 2 * i))
                                    : static_cast<std::int16_t>((bytes[body + i] - 128) * 256);
      }
      return out;
    }
    // A 5-byte chunk whose body starts at 20 puts the next header at 26, not 25.
    at = body + size + (size & 1u);  // chunks are padded to an even length
  }
  Fail(file, haveFormat ? "no data chunk" : "no format chunk");
}

SoundData ReadWavFile(const std::string& path) {
  // Opened without waiting: a named pipe would hold the scene's load until something wrote to it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) Fail(path, std::string("cannot open the sound file: ") + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    Fail(path, std::string("cannot read the sound file: ") + std::strerror(errno));
  }
  // Opening a folder for reading succeeds, so it has to be caught here.
  if (S_ISDIR(info.st_mode)) Fail(path, "is a folder, not a sound file");
  if (!S_ISREG(info.st_mode)) Fail(path, "is not a regular file, so not a sound file");
  // One byte more than the file holds, so that the read which finds its end needs no growing
  // (and with it no copy of everything read so far).
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) bytes.resize(bytes.size() + 4096);  // the file may have grown
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(path, std::string("cannot read the sound file: ") + std::strerror(errno));
    // The end is where a read returns nothing, whatever size fstat gave.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Cuts off the unused room, which the decoder would otherwise take for part of the file.
  bytes.resize(done);
  return DecodeWav(bytes, path);
}

}  // namespace engine
