/*
 * Plays decoded sounds through a fixed pool of OpenAL sources. OpenAudioDevice opens the default
 * device and a context and hands both to an OpenAlDevice, which owns them from then on; if a step
 * fails the caller gets the null device instead. CreateBuffer uploads samples and returns a number
 * that Play takes, and Play returns a voice number for the later calls. A voice number carries its
 * slot and that slot's generation, so once the source has been given to another sound the old
 * number no longer reaches it. Zero stands for no buffer and for no voice.
 */
#include "engine/audio/openal_device.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"

namespace engine {
namespace {

using PauseFn = void (*)(ALCdevice*);

// OpenAL refuses a negative or non-finite gain with an error that stays pending until someone
// asks: the next buffer's check would take it for its own and drop a good sound.
float Gain(float gain) {
  // NaN and infinity become silence, not full volume; a finite gain above 1 passes unchanged.
  return std::isfinite(gain) && gain > 0.0f ? gain : 0.0f;
}

// A fixed set of sources made with the context: playing picks one, it never makes one.
class OpenAlDevice final : public IAudioDevice {
 public:
  // A voice number keeps the slot plus one in its low 8 bits, so this must not go above 255.
  static constexpr int kVoices = 16;

  // The context must already be current, because alGenSources works on the current one.
  OpenAlDevice(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
    alGenSources(kVoices, sources_.data());
    if (alGetError() != AL_NO_ERROR) {
      sources_.fill(0);
      voices_ = 0;
    }
    // Without the extension both pointers stay null, and SetSuspended then only records its flag.
    if (alcIsExtensionPresent(device_, "ALC_SOFT_pause_device")) {
      pause_ = reinterpret_cast<PauseFn>(alcGetProcAddress(device_, "alcDevicePauseSOFT"));
      resume_ = reinterpret_cast<PauseFn>(alcGetProcAddress(device_, "alcDeviceResumeSOFT"));
    }
  }

  // The order matters: OpenAL refuses to delete a buffer that is still attached to a source, a
  // context should not be current when it is destroyed, and a device closes only after its
  // contexts are gone.
  ~OpenAlDevice() override {
    if (voices_ > 0) {
      alSourceStopv(kVoices, sources_.data());
      alDeleteSources(kVoices, sources_.data());
    }
    if (!buffers_.empty()) {
      alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
  }

  bool usable() const { return voices_ > 0; }
  const char* name() const override { return "openal"; }

  Buffer CreateBuffer(const SoundData& sound) override {
    if (sound.samples.empty()) return 0;
    alGetError();  // what is pending belongs to an earlier call, not to this buffer
    ALuint id = 0;
    alGenBuffers(1, &id);
    alBufferData(
        id, sound.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, sound.samples.data(),
        static_cast<ALsizei>(sound.samples.size() * sizeof(std::int16_t)), sound.sampleRate);
    if (alGetError() != AL_NO_ERROR) {
      if (id != 0) alDeleteBuffers(1, &id);
      return 0;
    }
    buffers_.push_back(id);
    // Numbers start at 1 and buffers are kept until the device goes, so a number stays valid for
    // the device's whole life.
    return static_cast<Buffer>(buffers_.size());
  }

  // Takes the first idle source. When all are busy, the one-shot sound that started longest ago
  // gives way and loops are left alone: with slot 0 looping, slot 1 started 5th and slot 2 started
  // 3rd, slot 2 is picked. If all of them loop, nothing plays and the result is 0.
  Voice Play(Buffer buffer, std::string_view, float gain, bool loop) override {
    if (buffer == 0 || buffer > buffers_.size() || voices_ == 0) return 0;
    int pick = -1;
    for (int i = 0; i < kVoices; ++i) {
      if (!Busy(i)) {
        pick = i;
        break;
      }
      if (!slots_[i].loop && (pick < 0 || slots_[i].startedAt < slots_[pick].startedAt)) pick = i;
    }
    if (pick < 0) return 0;
    const ALuint source = sources_[static_cast<std::size_t>(pick)];
    // A source must be stopped before its buffer can be changed.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffers_[buffer - 1]));
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(source, AL_GAIN, Gain(gain));
    alSourcePlay(source);
    Slot& slot = slots_[pick];
    slot.loop = loop;
    slot.startedAt = ++starts_;
    // Makes voice numbers given out earlier for this slot stale. It is cut to 24 bits because the
    // slot takes the other 8.
    slot.generation = (slot.generation + 1) & 0xffffffu;
    return static_cast<Voice>(slot.generation << 8 | static_cast<std::uint32_t>(pick + 1));
  }

  void SetGain(Voice voice, float gain) override {
    if (const int i = SlotOf(voice); i >= 0) {
      alSourcef(sources_[static_cast<std::size_t>(i)], AL_GAIN, Gain(gain));
    }
  }
  void Stop(Voice voice) override {
    if (const int i = SlotOf(voice); i >= 0) alSourceStop(sources_[static_cast<std::size_t>(i)]);
  }
  bool IsPlaying(Voice voice) const override {
    const int i = SlotOf(voice);
    return i >= 0 && Busy(i);
  }
  void SetMasterGain(float gain) override { alListenerf(AL_GAIN, Gain(gain)); }
  // Acts on the whole device and not on the sources, so sounds go on from where they were.
  void SetSuspended(bool suspended) override {
    if (suspended == suspended_) return;
    suspended_ = suspended;
    if (PauseFn fn = suspended ? pause_ : resume_) fn(device_);
  }

 private:
  struct Slot {
    bool loop = false;
    std::uint32_t generation = 0;
    // A running count of plays, not a time; Play compares it to find the oldest sound.
    std::uint64_t startedAt = 0;
  };

  // A paused source is still in use. The state starts as stopped, so a query that writes nothing
  // counts as idle.
  bool Busy(int i) const {
    ALint state = AL_STOPPED;
    alGetSourcei(sources_[static_cast<std::size_t>(i)], AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
  }
  // Undoes the packing in Play: 1283 is slot 2 (1283 & 255 is 3, less one) with generation 5 (1283
  // >> 8). Voice 0 gives index -1 and is turned away before slots_ is read.
  int SlotOf(Voice voice) const {
    const int index = static_cast<int>(voice & 0xffu) - 1;
    if (index < 0 || index >= kVoices || slots_[index].generation != voice >> 8) return -1;
    return index;
  }

  ALCdevice* device_;
  ALCcontext* context_;
  std::array<ALuint, kVoices> sources_{};
  int voices_ = kVoices;
  std::vector<ALuint> buffers_;
  Slot slots_[kVoices];
  std::uint64_t starts_ = 0;
  PauseFn pause_ = nullptr;
  PauseFn resume_ = nullptr;
  bool suspended_ = false;
};

}  // namespace

std::shared_ptr<IAudioDevice> OpenAudioDevice() {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    Log::Warning("no sound device: the game plays silently");
    return std::make_shared<NullAudioDevice>();
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    Log::Warning("the sound device refused a context: the game plays silently");
    return std::make_shared<NullAudioDevice>();
  }
  // From here the object's destructor releases the context and device, also on the unusable path
  // below.
  auto al = std::make_shared<OpenAlDevice>(device, context);
  if (!al->usable()) {
    Log::Warning("the sound device has no voices: the game plays silently");
    return std::make_shared<NullAudioDevice>();
  }
  return al;
}

}  // namespace engine
