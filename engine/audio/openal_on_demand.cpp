// The OpenAL functions the sound device calls, each reaching OpenAL's own library, which is
// opened when the first device is: the game's executable links this instead of OpenAL, so a run
// without a window (whose sound goes to the null device) does not load OpenAL and the sound
// servers' libraries it needs. Without the library no device opens and the game plays silently,
// as without a sound card. A new OpenAL call needs its line here; until it has one, the linker
// takes it from OpenAL itself and the executable loads OpenAL at start-up again.
#include <AL/al.h>
#include <AL/alc.h>

#include "engine/platform/on_demand_library.h"

namespace {

engine::OnDemandLibrary& OpenAl() {
  static engine::OnDemandLibrary library("libopenal.so.1");
  return library;
}

}  // namespace

#define FC_AL_FUNCTION(name) static const auto real = OpenAl().Find<decltype(&::name)>(#name)

extern "C" {

ALCdevice* alcOpenDevice(const ALCchar* name) {
  FC_AL_FUNCTION(alcOpenDevice);
  return real ? real(name) : nullptr;
}

ALCboolean alcCloseDevice(ALCdevice* device) {
  FC_AL_FUNCTION(alcCloseDevice);
  return real ? real(device) : ALC_FALSE;
}

ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* attributes) {
  FC_AL_FUNCTION(alcCreateContext);
  return real ? real(device, attributes) : nullptr;
}

ALCboolean alcMakeContextCurrent(ALCcontext* context) {
  FC_AL_FUNCTION(alcMakeContextCurrent);
  return real ? real(context) : ALC_FALSE;
}

void alcDestroyContext(ALCcontext* context) {
  FC_AL_FUNCTION(alcDestroyContext);
  if (real) real(context);
}

ALCboolean alcIsExtensionPresent(ALCdevice* device, const ALCchar* name) {
  FC_AL_FUNCTION(alcIsExtensionPresent);
  return real ? real(device, name) : ALC_FALSE;
}

void* alcGetProcAddress(ALCdevice* device, const ALCchar* name) {
  FC_AL_FUNCTION(alcGetProcAddress);
  return real ? real(device, name) : nullptr;
}

ALenum alGetError(void) {
  FC_AL_FUNCTION(alGetError);
  return real ? real() : AL_INVALID_OPERATION;
}

void alListenerf(ALenum param, ALfloat value) {
  FC_AL_FUNCTION(alListenerf);
  if (real) real(param, value);
}

void alGenSources(ALsizei n, ALuint* sources) {
  FC_AL_FUNCTION(alGenSources);
  if (real) real(n, sources);
}

void alDeleteSources(ALsizei n, const ALuint* sources) {
  FC_AL_FUNCTION(alDeleteSources);
  if (real) real(n, sources);
}

void alSourcef(ALuint source, ALenum param, ALfloat value) {
  FC_AL_FUNCTION(alSourcef);
  if (real) real(source, param, value);
}

void alSourcei(ALuint source, ALenum param, ALint value) {
  FC_AL_FUNCTION(alSourcei);
  if (real) real(source, param, value);
}

void alGetSourcei(ALuint source, ALenum param, ALint* value) {
  FC_AL_FUNCTION(alGetSourcei);
  if (real) real(source, param, value);
}

void alSourcePlay(ALuint source) {
  FC_AL_FUNCTION(alSourcePlay);
  if (real) real(source);
}

void alSourceStop(ALuint source) {
  FC_AL_FUNCTION(alSourceStop);
  if (real) real(source);
}

void alSourceStopv(ALsizei n, const ALuint* sources) {
  FC_AL_FUNCTION(alSourceStopv);
  if (real) real(n, sources);
}

void alGenBuffers(ALsizei n, ALuint* buffers) {
  FC_AL_FUNCTION(alGenBuffers);
  if (real) real(n, buffers);
}

void alDeleteBuffers(ALsizei n, const ALuint* buffers) {
  FC_AL_FUNCTION(alDeleteBuffers);
  if (real) real(n, buffers);
}

void alBufferData(ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei freq) {
  FC_AL_FUNCTION(alBufferData);
  if (real) real(buffer, format, data, size, freq);
}

}  // extern "C"
