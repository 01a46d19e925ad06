#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/wav.h"

namespace engine {

// What plays sounds: OpenAL on the desktop and in the browser, nothing (no audio device, a
// headless run) or a record of what would have played (tests). Buffers are made at load; playing
// only picks one of a fixed set of voices, so it allocates nothing.
class IAudioDevice {
 public:
  using Buffer = std::uint32_t;  // 0: none
  using Voice = std::uint32_t;   // 0: none; a voice reused for another sound no longer answers

  virtual ~IAudioDevice() = default;
  virtual const char* name() const = 0;
  // Copies the samples into the device; 0 when it refuses them.
  virtual Buffer CreateBuffer(const SoundData& sound) = 0;
  // Starts a buffer on a free voice, or on the voice that started longest ago and does not loop.
  // `sound` names it for records; 0 when nothing can play it.
  virtual Voice Play(Buffer buffer, std::string_view sound, float gain, bool loop) = 0;
  virtual void SetGain(Voice voice, float gain) = 0;
  virtual void Stop(Voice voice) = 0;
  virtual bool IsPlaying(Voice voice) const = 0;
  // Every voice at once: 0 silences the device, 1 leaves each voice's gain as it is.
  virtual void SetMasterGain(float gain) = 0;
  // The page is hidden (or shown again): the device stops drawing on the sound card.
  virtual void SetSuspended(bool suspended) {}
};

// Plays nothing; keeps the voice book so callers behave as with a real device.
class NullAudioDevice : public IAudioDevice {
 public:
  static constexpr int kVoices = 16;

  const char* name() const override { return "null"; }
  Buffer CreateBuffer(const SoundData& sound) override;
  Voice Play(Buffer buffer, std::string_view sound, float gain, bool loop) override;
  void SetGain(Voice voice, float gain) override;
  void Stop(Voice voice) override;
  bool IsPlaying(Voice voice) const override;
  void SetMasterGain(float gain) override { master_ = gain; }

 protected:
  struct Slot {
    Buffer buffer = 0;
    double endsAt = 0.0;  // realtime when a one-shot ends
    bool loop = false;
    bool playing = false;
    std::uint32_t generation = 0;
    std::uint64_t startedAt = 0;  // order of starts
    float gain = 1.0f;
  };
  float master_ = 1.0f;

 private:
  int SlotOf(Voice voice) const;
  bool Busy(const Slot& slot) const;

  std::vector<double> lengths_;  // seconds of each buffer, by id - 1
  Slot slots_[kVoices];
  std::uint64_t starts_ = 0;
};

// The null device that also appends one JSON line a played sound to `sounds.jsonl` in the data
// folder: {"sound": "catch", "time": 12.35, "frame": 741, "volume": 0.8, "loop": false}; time and
// frame are the engine's real time and frame count. Silenced sounds are not played, so not
// written.
class RecordingAudioDevice final : public NullAudioDevice {
 public:
  const char* name() const override { return "recording"; }
  Voice Play(Buffer buffer, std::string_view sound, float gain, bool loop) override;
};

}  // namespace engine
