#pragma once

#include <memory>
#include <string>

#include "engine/audio/audio_device.h"
#include "engine/core/type_registry.h"

namespace engine {

// A sound asset: its samples, and their buffer on the device in use (made when the clip loads,
// made again only if the device is replaced).
class SoundClip {
 public:
  SoundClip(std::string path, std::string name, SoundData data)
      : path_(std::move(path)), name_(std::move(name)), data_(std::move(data)) {}
  const std::string& path() const { return path_; }
  // The file's stem: what records and logs call it ("catch").
  const std::string& name() const { return name_; }
  const SoundData& data() const { return data_; }

 private:
  friend class Audio;
  std::string path_;
  std::string name_;
  SoundData data_;
  mutable IAudioDevice::Buffer buffer_ = 0;
  mutable std::uint64_t device_ = 0;  // the device generation `buffer_` belongs to
};

// A WAV file as a clip, shared by every scene that names it; read again only when the file
// changed. Throws std::runtime_error naming the file: the scene loader places it.
std::shared_ptr<const SoundClip> LoadSoundClip(const std::string& path);

template <>
struct FieldTraits<std::shared_ptr<const SoundClip>> {
  static const std::shared_ptr<const FieldType>& Get();
};

// The game-wide sound output: the device, the player's switch and the one music loop. Main
// thread only, as the scene loader that makes clips ready is.
class Audio {
 public:
  static IAudioDevice& Device();
  // Replaces the device (null: the null device); clips are made ready on it again.
  static void Use(std::shared_ptr<IAudioDevice> device);

  // The player's switch, read where it is kept (the game's preferences): off silences
  // everything, the music included, and nothing new starts until it is on. No switch: always on.
  using Switch = bool (*)();
  static void SetSwitch(Switch isOn);
  static bool enabled();
  // The switch was turned: silences or resumes at once.
  static void ApplySwitch();

  // Starts a clip once; nothing for a null clip, a clip the device refused, or while off.
  static IAudioDevice::Voice Play(const SoundClip* clip, float volume = 1.0f);

  // The one music loop, kept playing across scenes while it comes from the same file.
  static void PlayMusic(const std::shared_ptr<const SoundClip>& clip, float volume);
  static void SetMusicVolume(float volume);
  static void StopMusic();
  static const SoundClip* music();

  // The page or window is hidden: the device stops; shown again, it goes on.
  static void SetSuspended(bool suspended);

  // Makes the clip's buffer on the current device; false when the device refuses it.
  static bool Prepare(const SoundClip& clip);

 private:
  static void StartMusic();
};

}  // namespace engine
