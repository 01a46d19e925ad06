/*
 * Keeps the game's sound output in one shared state, and sound files in a cache by path. Loading a
 * clip also makes its device buffer; playing checks the switch and that buffer, then asks the
 * device for a voice. The music clip is remembered while the switch is off, so that turning it on
 * can start the loop again.
 */
#include "engine/audio/audio.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "engine/io/file_stamp.h"

namespace engine {
namespace {

struct State {
  std::shared_ptr<IAudioDevice> device = std::make_shared<NullAudioDevice>();
  // Starts at 1 while a clip's device_ starts at 0, so a new clip never passes for one that
  // already has its buffer.
  std::uint64_t generation = 1;
  Audio::Switch isOn = nullptr;
  bool applied = true;  // the master gain follows this
  bool suspended = false;
  const SoundClip* musicClip = nullptr;
  // The clip playing now stays alive even when the scenes that named it are gone.
  std::shared_ptr<const SoundClip> musicHold;
  IAudioDevice::Voice musicVoice = 0;
  float musicVolume = 1.0f;
};

State& S() {
  static State state;
  return state;
}

struct CacheEntry {
  std::shared_ptr<const SoundClip> clip;
  std::optional<FileStamp> stamp;
};

}  // namespace

// Leaves musicVoice as it is when nothing can start, so callers clear it first. A voice of 0
// beside a set musicClip means music that is wanted but not playing.
void Audio::StartMusic() {
  State& s = S();
  if (!s.musicClip || !enabled() || !Prepare(*s.musicClip)) return;
  s.musicVoice = s.device->Play(s.musicClip->buffer_, s.musicClip->name(), s.musicVolume, true);
}

std::shared_ptr<const SoundClip> LoadSoundClip(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, CacheEntry> cache;
  // Taken before the read: if the file changes in between, the older stamp is the one stored, and
  // the next load can notice the change.
  const std::optional<FileStamp> stamp = StampFile(path);
  {
    const std::lock_guard<std::mutex> lock(mutex);
    auto known = cache.find(path);
    if (stamp && known != cache.end() && known->second.stamp &&
        stamp->Vouches(*known->second.stamp)) {
      return known->second.clip;
    }
  }
  // Read without holding the lock. If this throws, the cache is still as it was.
  SoundData data = ReadWavFile(path);
  const std::lock_guard<std::mutex> lock(mutex);
  CacheEntry& entry = cache[path];
  // A file read again with the same samples keeps its clip, and so its buffer on the device.
  const SoundData* known = entry.clip ? &entry.clip->data() : nullptr;
  if (!known || known->sampleRate != data.sampleRate || known->channels != data.channels ||
      known->samples != data.samples) {
    entry.clip = std::make_shared<const SoundClip>(
        path, std::filesystem::path(path).stem().string(), std::move(data));
    Audio::Prepare(*entry.clip);
  }
  entry.stamp = stamp;
  return entry.clip;
}

const std::shared_ptr<const FieldType>& FieldTraits<std::shared_ptr<const SoundClip>>::Get() {
  static const std::shared_ptr<const FieldType> t = [] {
    auto type = MakeFieldType<std::shared_ptr<const SoundClip>>(FieldKind::Asset, "sound asset");
    type->loadAsset = [](void* field, const std::string& path) {
      *static_cast<std::shared_ptr<const SoundClip>*>(field) = LoadSoundClip(path);
    };
    return type;
  }();
  return t;
}

IAudioDevice& Audio::Device() {
  return *S().device;
}

void Audio::Use(std::shared_ptr<IAudioDevice> device) {
  State& s = S();
  s.device = device ? std::move(device) : std::make_shared<NullAudioDevice>();
  // Outdates the buffers of all clips at once; Prepare makes each again when it is next needed.
  // The music voice belonged to the old device, so it is forgotten, and music waits for the next
  // PlayMusic.
  ++s.generation;
  s.musicVoice = 0;
  s.musicClip = nullptr;
  s.musicHold.reset();
  s.applied = Audio::enabled();
  s.device->SetMasterGain(s.applied ? 1.0f : 0.0f);
  s.device->SetSuspended(s.suspended);
}

void Audio::SetSwitch(Switch isOn) {
  S().isOn = isOn;
  ApplySwitch();
}

bool Audio::enabled() {
  const Switch isOn = S().isOn;
  return !isOn || isOn();
}

void Audio::ApplySwitch() {
  State& s = S();
  const bool on = enabled();
  // Without this, a repeated call while on would start a second loop over the one playing.
  if (s.applied == on) return;
  s.applied = on;
  s.device->SetMasterGain(on ? 1.0f : 0.0f);
  if (!on) {
    s.device->Stop(s.musicVoice);
    s.musicVoice = 0;
  } else {
    StartMusic();
  }
}

bool Audio::Prepare(const SoundClip& clip) {
  State& s = S();
  if (clip.device_ != s.generation) {
    clip.buffer_ = s.device->CreateBuffer(clip.data());
    // Set even when the device refused the clip and gave 0, so a refused clip is not offered again
    // until the device is replaced.
    clip.device_ = s.generation;
  }
  return clip.buffer_ != 0;
}

IAudioDevice::Voice Audio::Play(const SoundClip* clip, float volume) {
  State& s = S();
  if (!clip || !enabled() || !Prepare(*clip)) return 0;
  return s.device->Play(clip->buffer_, clip->name(), volume, false);
}

void Audio::PlayMusic(const std::shared_ptr<const SoundClip>& clip, float volume) {
  State& s = S();
  ApplySwitch();  // the preferences may have been replaced since the last scene
  s.musicVolume = volume;
  // Compared by path, since a file read again may be a different clip object.
  const bool same = clip && s.musicClip && clip->path() == s.musicClip->path();
  if (same && (s.musicVoice == 0 || s.device->IsPlaying(s.musicVoice))) {
    // The file read again for this scene: the loop goes on, and this scene's copy owns it.
    s.musicClip = clip.get();
    s.musicHold = clip;
    s.device->SetGain(s.musicVoice, volume);
    if (s.musicVoice == 0) StartMusic();
    return;
  }
  // Also the way for a loop whose voice has ended, and for a null clip, which just stops the
  // music.
  s.device->Stop(s.musicVoice);
  s.musicVoice = 0;
  s.musicClip = clip.get();
  s.musicHold = clip;
  StartMusic();
}

void Audio::SetMusicVolume(float volume) {
  State& s = S();
  // Measured against the last volume applied, so small steps add up: from 0.5, 0.50005 is ignored
  // but 0.5002 is set.
  if (std::abs(volume - s.musicVolume) < 1e-4f) return;
  s.musicVolume = volume;
  s.device->SetGain(s.musicVoice, volume);
}

void Audio::StopMusic() {
  State& s = S();
  s.device->Stop(s.musicVoice);
  s.musicVoice = 0;
  s.musicClip = nullptr;
  s.musicHold.reset();
}

const SoundClip* Audio::music() {
  return S().musicClip;
}

void Audio::SetSuspended(bool suspended) {
  State& s = S();
  // Kept so that Use can pass it on to a new device.
  s.suspended = suspended;
  s.device->SetSuspended(suspended);
}

}  // namespace engine
