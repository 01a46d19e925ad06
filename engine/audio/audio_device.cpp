/*
 * Keeps the book of voices for devices that make no sound. Nothing reports that a sound has ended:
 * a slot holds its end time, and Busy compares that with the engine's real time when asked. The
 * recording device adds a log line for each sound that got a voice.
 */
#include "engine/audio/audio_device.h"

#include <cstdio>

#include "engine/core/engine.h"
#include "engine/platform/jsonl_log.h"

namespace engine {
namespace {

// With no engine the clock stands at 0, so a one-shot stays busy until it is stopped or its slot
// is reused.
double Now() {
  Engine* engine = Engine::TryCurrent();
  return engine ? engine->time().realtime : 0.0;
}

}  // namespace

IAudioDevice::Buffer NullAudioDevice::CreateBuffer(const SoundData& sound) {
  if (sound.samples.empty()) return 0;
  lengths_.push_back(sound.seconds());
  // Ids are positions plus one, which keeps 0 free for "none".
  return static_cast<Buffer>(lengths_.size());
}

bool NullAudioDevice::Busy(const Slot& slot) const {
  return slot.playing && (slot.loop || Now() < slot.endsAt);
}

IAudioDevice::Voice NullAudioDevice::Play(Buffer buffer, std::string_view, float gain, bool loop) {
  if (buffer == 0 || buffer > lengths_.size()) return 0;
  int pick = -1;
  for (int i = 0; i < kVoices; ++i) {
    if (!Busy(slots_[i])) {
      pick = i;
      break;
    }
    // Remembers the oldest one-shot in case no slot is free. Loops are never taken over, so 16 of
    // them leave nothing to pick.
    if (!slots_[i].loop && (pick < 0 || slots_[i].startedAt < slots_[pick].startedAt)) pick = i;
  }
  if (pick < 0) return 0;
  Slot& slot = slots_[pick];
  slot.buffer = buffer;
  slot.loop = loop;
  slot.playing = true;
  slot.gain = gain;
  slot.endsAt = Now() + lengths_[buffer - 1];
  slot.startedAt = ++starts_;
  slot.generation = (slot.generation + 1) & 0xffffffu;
  // The slot plus one sits in the low 8 bits, the generation above: slot 4 on its second start
  // gives 2 * 256 + 5 = 517. SlotOf takes this apart and turns down a voice whose slot has since
  // been reused.
  return static_cast<Voice>(slot.generation << 8 | static_cast<std::uint32_t>(pick + 1));
}

int NullAudioDevice::SlotOf(Voice voice) const {
  const int index = static_cast<int>(voice & 0xffu) - 1;
  if (index < 0 || index >= kVoices || slots_[index].generation != voice >> 8) return -1;
  return index;
}

void NullAudioDevice::SetGain(Voice voice, float gain) {
  if (const int i = SlotOf(voice); i >= 0) slots_[i].gain = gain;
}

void NullAudioDevice::Stop(Voice voice) {
  if (const int i = SlotOf(voice); i >= 0) slots_[i].playing = false;
}

bool NullAudioDevice::IsPlaying(Voice voice) const {
  const int i = SlotOf(voice);
  return i >= 0 && Busy(slots_[i]);
}

IAudioDevice::Voice RecordingAudioDevice::Play(Buffer buffer, std::string_view sound, float gain,
                                               bool loop) {
  const Voice voice = NullAudioDevice::Play(buffer, sound, gain, loop);
  if (voice == 0) return 0;
  Engine* engine = Engine::TryCurrent();
  const double time = engine ? engine->time().realtime : 0.0;
  const unsigned long long frame = engine ? engine->time().frameCount : 0ull;
  // The name is a file stem of ours; quote and backslash are kept out of JSON's way all the same.
  std::string name;
  for (char c : sound) {
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) continue;
    name += c;
  }
  char line[320];
  std::snprintf(line, sizeof line,
                "{\"sound\":\"%.200s\",\"time\":%.4f,\"frame\":%llu,\"volume\":%.3f,\"loop\":%s}",
                name.c_str(), time, frame, static_cast<double>(gain * master_),
                loop ? "true" : "false");
  detail::AppendToDataFile("sounds.jsonl", line);
  return voice;
}

}  // namespace engine
