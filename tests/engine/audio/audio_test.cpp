// The sound layer on its own: WAV files read or refused by name, the fixed set of voices and its
// reuse, the switch, the record of what played, and sound fields in scene files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/openal_device.h"
#include "engine/audio/sound_components.h"
#include "engine/platform/data_folder.h"
#include "tests/support/scene_fixture.h"

namespace {

// A WAV file's bytes: RIFF header, a format chunk and a data chunk of `data`.
std::vector<std::uint8_t> Wav(int channels, int rate, int bits,
                              const std::vector<std::uint8_t>& data, int format = 1) {
  std::vector<std::uint8_t> b;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  u32(static_cast<std::uint32_t>(36 + data.size()));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(static_cast<std::uint16_t>(format));
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate * channels * bits / 8));
  u16(static_cast<std::uint16_t>(channels * bits / 8));
  u16(static_cast<std::uint16_t>(bits));
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  u32(static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string ErrorOf(const std::vector<std::uint8_t>& bytes) {
  try {
    engine::DecodeWav(bytes, "x.wav");
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

std::vector<nlohmann::json> Lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<nlohmann::json> out;
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

TEST(Wav, DecodesPcmAndNamesTheFileAndTheFaultOtherwise) {
  const auto mono16 =
      engine::DecodeWav(Wav(1, 22050, 16, {0x01, 0x00, 0xff, 0x7f, 0x00, 0x80}), "a.wav");
  EXPECT_EQ(mono16.sampleRate, 22050);
  EXPECT_EQ(mono16.channels, 1);
  EXPECT_EQ(mono16.samples, (std::vector<std::int16_t>{1, 32767, -32768}));
  const auto stereo8 = engine::DecodeWav(Wav(2, 8000, 8, {128, 255, 0, 128}), "b.wav");
  EXPECT_EQ(stereo8.channels, 2);
  EXPECT_EQ(stereo8.samples, (std::vector<std::int16_t>{0, 127 * 256, -128 * 256, 0}));
  EXPECT_DOUBLE_EQ(stereo8.seconds(), 2.0 / 8000);

  auto truncated = Wav(1, 8000, 16, {1, 2, 3, 4});
  truncated.resize(truncated.size() - 2);
  auto noFormat = Wav(1, 8000, 16, {1, 2});
  noFormat[12] = 'j';  // the format chunk is now an unknown one that is skipped
  auto highRate = Wav(1, 8000, 16, {1, 2});
  highRate[27] = 0x80;  // 2^31 + 8000 Hz, which an int would read as negative
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* error;
  } bad[] = {
      {{'R', 'I', 'F'}, "x.wav: not a WAV file (no RIFF/WAVE header)"},
      {Wav(1, 8000, 16, {1, 2}, 3), "x.wav: only PCM samples are supported (format 3)"},
      {Wav(3, 8000, 16, {1, 2}), "x.wav: expected 1 or 2 channels, not 3"},
      {Wav(1, 8000, 24, {1, 2, 3}), "x.wav: expected 8 or 16 bits a sample"},
      {Wav(1, 100, 16, {1, 2}), "x.wav: a sample rate of 100 Hz"},
      {highRate, "x.wav: a sample rate of 2147491648 Hz"},
      {Wav(1, 8000, 16, {}), "x.wav: no samples"},
      {truncated, "x.wav: a chunk runs past the end of the file"},
      {noFormat, "x.wav: the data chunk comes before the format chunk"},
  };
  for (const auto& c : bad) EXPECT_EQ(ErrorOf(c.bytes), c.error);
}

// A folder or a named pipe named as a sound is refused by its name, and a pipe is not waited on
// (the scene's load would hang): read in a child an alarm ends, so a wait fails the test.
TEST(Wav, AFolderOrAPipeIsRefusedWithoutWaiting) {
  test::TempDir dir;
  const auto folder = dir.path() / "folder.wav";
  const auto pipe = dir.path() / "pipe.wav";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {folder.string(), folder.string() + ": is a folder, not a sound file"},
      {pipe.string(), pipe.string() + ": is not a regular file, so not a sound file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(20);
      try {
        engine::ReadWavFile(c.path);
      } catch (const std::exception& e) {
        if (e.what() == c.error) ::_exit(0);
        std::fprintf(stderr, "said: %s\n", e.what());
      }
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the read waited until signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "not refused with: " << c.error;
  }
}

// The fuzzer's corpus, read as the fuzzer reads it: each file decodes to whole frames or is
// refused with its name; a good file and a damaged one of each kind are kept there.
TEST(Wav, TheFuzzCorpusDecodesOrIsRefused) {
  std::size_t decoded = 0;
  std::size_t refused = 0;
  for (const auto& entry : std::filesystem::directory_iterator(FC_WAV_CORPUS)) {
    const std::string text = test::ReadFile(entry.path());
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    try {
      const auto sound = engine::DecodeWav(bytes, entry.path().string());
      EXPECT_EQ(sound.samples.size() % static_cast<std::size_t>(sound.channels), 0u);
      ++decoded;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(entry.path().string() + ": ", 0), 0u) << e.what();
      ++refused;
    }
  }
  EXPECT_GE(decoded, 3u);
  EXPECT_GE(refused, 2u);
}

// OpenAL itself, on OpenAL Soft's silent output: a volume OpenAL refuses (a designer's negative
// one) plays silent, and leaves no pending error that would make the next clip's buffer fail.
TEST(OpenAl, ARefusedVolumeDoesNotCostTheNextClipItsBuffer) {
  ::setenv("ALSOFT_DRIVERS", "null", 1);
  const auto device = engine::OpenAudioDevice();
  ::unsetenv("ALSOFT_DRIVERS");
  if (std::string(device->name()) != "openal") GTEST_SKIP() << "no OpenAL Soft null output";
  engine::SoundData sound;
  sound.sampleRate = 8000;
  sound.channels = 1;
  sound.samples.assign(800, 0);
  const auto first = device->CreateBuffer(sound);
  ASSERT_NE(first, 0u);
  for (const float gain :
       {-0.5f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(gain);
    const auto voice = device->Play(first, "a", gain, false);
    EXPECT_NE(voice, 0u);
    device->SetGain(voice, gain);
    device->SetMasterGain(gain);
    EXPECT_NE(device->CreateBuffer(sound), 0u);
  }
  device->SetMasterGain(1.0f);
}

// One-shots take a free voice, else the one that started longest ago; a loop is never taken,
// and a voice given to another sound no longer answers to the old handle.
TEST(Voices, TheOldestOneShotIsReusedAndLoopsAreKept) {
  engine::NullAudioDevice device;
  engine::SoundData long_;
  long_.sampleRate = 8000;
  long_.channels = 1;
  long_.samples.assign(8000 * 60, 0);  // a minute: still playing throughout
  const auto buffer = device.CreateBuffer(long_);
  ASSERT_NE(buffer, 0u);
  EXPECT_EQ(device.CreateBuffer(engine::SoundData{}), 0u);

  const auto loop = device.Play(buffer, "music", 1.0f, true);
  std::vector<engine::IAudioDevice::Voice> shots;
  for (int i = 1; i < engine::NullAudioDevice::kVoices; ++i) {
    shots.push_back(device.Play(buffer, "shot", 1.0f, false));
  }
  for (auto v : shots) EXPECT_TRUE(device.IsPlaying(v));
  const auto extra = device.Play(buffer, "extra", 1.0f, false);
  EXPECT_NE(extra, 0u);
  EXPECT_TRUE(device.IsPlaying(loop));
  EXPECT_FALSE(device.IsPlaying(shots[0]));  // the oldest one-shot gave its voice away
  EXPECT_TRUE(device.IsPlaying(shots[1]));
  device.Stop(shots[0]);  // a stale handle stops nothing
  EXPECT_TRUE(device.IsPlaying(extra));
  device.Stop(extra);
  EXPECT_FALSE(device.IsPlaying(extra));
  EXPECT_EQ(device.Play(0, "none", 1.0f, false), 0u);
  EXPECT_EQ(device.Play(buffer + 1, "none", 1.0f, false), 0u);
}

bool switchOn = true;
bool SwitchOn() {
  return switchOn;
}

class AudioScene : public test::SceneFixture {
 protected:
  AudioScene() {
    engine::RegisterAudioTypes();
    engine::SetDataFolder(dir().path());
    engine::Audio::Use(std::make_shared<engine::RecordingAudioDevice>());
    switchOn = true;
    engine::Audio::SetSwitch(&SwitchOn);
    WriteFile("sounds/beep.wav", Text(Wav(1, 8000, 16, std::vector<std::uint8_t>(1600, 0))));
    WriteFile("sounds/loop.wav", Text(Wav(1, 8000, 16, std::vector<std::uint8_t>(800, 0))));
  }
  ~AudioScene() override {
    engine::Audio::SetSwitch(nullptr);
    engine::Audio::Use(nullptr);
    engine::SetDataFolder({});
  }
  std::vector<std::string> Played() {
    std::vector<std::string> out;
    for (const auto& line : Lines(dir().path() / "sounds.jsonl")) {
      out.push_back(line["sound"].get<std::string>());
    }
    return out;
  }
};

// The switch silences at once, music included, and brings the music back; a one-shot is written
// with its frame, real time and volume.
TEST_F(AudioScene, ScenesPlaySoundsThatTheSwitchSilences) {
  LoadScene(R"({"objects": [
    {"name": "Music", "components": [{"type": "MusicLoop", "Sound": "sounds/loop.wav",
                                       "Volume": 0.5, "DuckedVolume": 0.2}]},
    {"name": "Beep", "components": [{"type": "SoundEffect", "Sound": "sounds/beep.wav",
                                      "Volume": 0.25}]},
    {"name": "Shown", "active": false,
     "components": [{"type": "SoundEffect", "Sound": "sounds/beep.wav", "PlayOnEnable": true}]}]})");
  Frames(3);
  auto* beep = Object("/Beep").GetComponent<engine::SoundEffect>();
  beep->Play();
  Object("/Shown").SetActive(true);
  const auto lines = Lines(dir().path() / "sounds.jsonl");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["sound"], "loop");
  EXPECT_EQ(lines[0]["loop"], true);
  EXPECT_DOUBLE_EQ(lines[0]["volume"].get<double>(), 0.5);
  EXPECT_EQ(lines[1]["sound"], "beep");
  EXPECT_EQ(lines[1]["frame"], 3);
  EXPECT_NEAR(lines[1]["time"].get<double>(), 3.0 / 60.0, 1e-4);
  EXPECT_DOUBLE_EQ(lines[1]["volume"].get<double>(), 0.25);
  EXPECT_EQ(lines[2]["sound"], "beep");

  // Time standing still ducks the music to its share; the pace coming back raises it.
  auto* music = Object("/Music").GetComponent<engine::MusicLoop>();
  engine::Time::SetTimeScale(0.0f);
  EXPECT_FLOAT_EQ(music->CurrentVolume(), 0.1f);
  engine::Time::SetTimeScale(0.5f);
  EXPECT_FLOAT_EQ(music->CurrentVolume(), 0.3f);
  engine::Time::SetTimeScale(1.0f);

  switchOn = false;
  engine::Audio::ApplySwitch();
  EXPECT_FALSE(engine::Audio::Device().IsPlaying(1));
  beep->Play();
  Object("/Shown").SetActive(false);
  Object("/Shown").SetActive(true);
  EXPECT_EQ(Played().size(), 3u);

  switchOn = true;
  engine::Audio::ApplySwitch();  // the music starts again; nothing else replays
  EXPECT_EQ(Played(), (std::vector<std::string>{"loop", "beep", "beep", "loop"}));
}

// The same music in the next scene plays on; another one replaces it.
TEST_F(AudioScene, MusicCarriesAcrossScenesWhileItIsTheSame) {
  const std::string same =
      R"({"objects": [{"name": "M", "components": [{"type": "MusicLoop", "Sound": "sounds/loop.wav"}]}]})";
  const std::string other =
      R"({"objects": [{"name": "M", "components": [{"type": "MusicLoop", "Sound": "sounds/beep.wav"}]}]})";
  LoadBuild({same, same, other});
  Frames(2);
  engine().RequestSceneLoad(1);
  Frames(2);
  engine().RequestSceneLoad(2);
  Frames(2);
  EXPECT_EQ(Played(), (std::vector<std::string>{"loop", "beep"}));
  // Read again, a file with the same samples is the same clip: no second buffer on the device.
  const std::string loop = (dir().path() / "sounds/loop.wav").string();
  EXPECT_EQ(engine::LoadSoundClip(loop), engine::LoadSoundClip(loop));
}

// A sound file that is missing or no WAV is a load error at its place; at run time a component
// without a sound stays silent.
TEST_F(AudioScene, ABrokenSoundFileIsAPlacedLoadError) {
  WriteFile("sounds/text.wav", "not a sound");
  std::filesystem::create_directories(dir().path() / "sounds/folder.wav");
  for (const auto& [name, message] : {
           std::pair<std::string, std::string>{"sounds/gone.wav", "cannot open the sound file"},
           {"sounds/text.wav", "not a WAV file (no RIFF/WAVE header)"},
           {"sounds/folder.wav", "is a folder, not a sound file"},
       }) {
    SCOPED_TRACE(name);
    const auto file = WriteFile("s.json", R"({"objects": [{"name": "Level", "children": [
      {"name": "Horn", "components": [{"type": "SoundEffect", "Sound": ")" +
                                              name + R"("}]}]}]})");
    const auto report = loader().Validate(file.string());
    ASSERT_EQ(report.errors.size(), 1u);
    const std::string& error = report.errors[0];
    EXPECT_NE(error.find("/Level/Horn: SoundEffect.Sound: "), std::string::npos) << error;
    EXPECT_NE(error.find(name + ": " + message), std::string::npos) << error;
  }
  LoadScene(R"({"objects": [{"name": "Quiet", "components": [{"type": "SoundEffect"}]}]})");
  Object("/Quiet").GetComponent<engine::SoundEffect>()->Play();
  EXPECT_TRUE(Played().empty());
}

}  // namespace
