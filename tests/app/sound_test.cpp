// The game's sounds through the real scenes, played by the bot through input only: what a level
// writes to sounds.jsonl with the recording device, and the SOUND switch of the settings panel,
// which silences everything and holds across a restart.
#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/bot.h"
#include "engine/audio/audio.h"
#include "engine/ui/graphic.h"
#include "services/settings/settings_handler.h"
#include "tests/app/game_fixture.h"

namespace {

using Template::Scripts::Utils::SettingsTemplate::SettingsHandler;

struct Played {
  std::string sound;
  std::uint64_t frame;
};

class SoundTest : public test::GameFixture {
 protected:
  SoundTest() {
    engine::Audio::Use(std::make_shared<engine::RecordingAudioDevice>());
    engine_->SetInputSource(&input_);
  }
  ~SoundTest() override { engine::Audio::Use(nullptr); }

  std::vector<Played> Sounds() {
    std::vector<Played> out;
    std::ifstream in(dir_.path() / "sounds.jsonl");
    for (std::string line; std::getline(in, line);) {
      const auto j = nlohmann::json::parse(line);
      out.push_back({j["sound"].get<std::string>(), j["frame"].get<std::uint64_t>()});
    }
    return out;
  }

  // Plays `levels` levels from the first scene; the frames of the bot's moments.
  std::vector<std::pair<std::string, std::uint64_t>> Play(int levels, int loseEvery) {
    std::vector<std::pair<std::string, std::uint64_t>> moments;
    app::BotOptions bot{levels, loseEvery, [&](std::string_view moment) {
                          if (!moment.empty()) {
                            moments.emplace_back(moment, engine_->time().frameCount);
                          }
                        }};
    std::ostringstream out;
    EXPECT_EQ(app::RunBot(*engine_, input_, bot, out), 0) << out.str();
    return moments;
  }

  void Tap(engine::Vec2 at) {
    input_.Tap(at);
    engine_->Run(2);
  }

  // Runs frames until a button with this caption shows; false after ten seconds of them.
  bool WaitForButton(const std::string& caption) {
    for (int i = 0; i < 600 && !test::ShownButton(caption); ++i) engine_->Step();
    return test::ShownButton(caption).has_value();
  }
};

std::string Join(const std::vector<Played>& played) {
  std::string out;
  for (const auto& p : played) out += (out.empty() ? "" : " ") + p.sound;
  return out;
}

// The music from the first scene on, then each moment as it happens, over three levels: the
// first won with the ball caught into a hand, the beach won with it beaten off, the snowfield
// lost: its two hands dragged into the lines and back out of one before CONTINUE, and both of
// its balls in the goals (the loss sting once). The catch sounds on the frame the ball meets
// the character.
TEST_F(SoundTest, EveryMomentOfWonAndLostLevelsSoundsInOrder) {
  // These three levels, whatever the build's order.
  const auto scene = [](const char* name) {
    return (std::filesystem::path(FC_ASSETS_DIR) / "scenes" / name).string();
  };
  Restart({ShippedBuildList().front(), scene("level_1.json"), scene("beach.json"),
           scene("snowfield.json")},
          7);
  engine_->SetInputSource(&input_);
  engine_->LoadFirstScene(0);
  const auto moments = Play(3, 3);
  const auto sounds = Sounds();
  EXPECT_EQ(Join(sounds),
            "music "
            "tap throw freeze grab green continue resume catch win click "
            "tap throw freeze grab green continue resume beaten_off win click "
            "tap throw freeze grab green grab grab continue resume miss miss lose click");
  std::vector<std::uint64_t> caught;
  std::vector<std::uint64_t> sounded;
  for (const auto& [moment, frame] : moments) {
    if (moment == "catch") caught.push_back(frame);
  }
  for (const auto& p : sounds) {
    if (p.sound == "catch" || p.sound == "beaten_off") sounded.push_back(p.frame);
  }
  EXPECT_EQ(sounded, caught);
  EXPECT_EQ(caught.size(), 2u);
}

// SOUND: ON pressed in the panel stores "Sound" 0 and silences everything at once; the game
// started again reads it, shows it and stays silent; SOUND: OFF pressed turns it back on. (The
// release on SET is also the start prompt's first lifted touch: the level starts with it.)
TEST_F(SoundTest, TheSwitchSilencesEverythingAndHoldsAcrossARestart) {
  engine_->LoadFirstScene(0);
  ASSERT_TRUE(WaitForButton("SET"));
  EXPECT_TRUE(SettingsHandler::IsSound());
  Tap(*test::ShownButton("SET"));
  ASSERT_TRUE(test::ShownButton("SOUND: ON"));
  Tap(*test::ShownButton("SOUND: ON"));
  EXPECT_EQ(engine::Preferences::GetInt("Sound", -1), 0);
  ASSERT_TRUE(test::ShownButton("SOUND: OFF"));
  EXPECT_TRUE(test::ShownButton("HAPTICS: ON"));
  Tap(*test::ShownButton("CLOSE"));
  // The music, SET, the level's start and the switch's own click; nothing after it.
  const std::string before = "music click tap click";
  EXPECT_EQ(Join(Sounds()), before);
  engine_->RequestSceneLoad(1);
  engine_->Step();
  Play(1, 0);
  EXPECT_EQ(Join(Sounds()), before);

  // Started again on the same preferences file.
  engine_.reset();
  engine::Preferences::Use(std::make_shared<engine::FilePreferences>(dir_.path() / "prefs.json"));
  engine_ = MakeEngine(ShippedBuildList(), 7);
  engine_->SetInputSource(&input_);
  engine_->LoadFirstScene(0);
  EXPECT_FALSE(SettingsHandler::IsSound());
  Play(1, 0);
  EXPECT_EQ(Join(Sounds()), before);
  ASSERT_TRUE(WaitForButton("SET"));
  Tap(*test::ShownButton("SET"));
  ASSERT_TRUE(test::ShownButton("SOUND: OFF"));
  Tap(*test::ShownButton("SOUND: OFF"));
  EXPECT_EQ(engine::Preferences::GetInt("Sound", -1), 1);
  // On again: the music comes back at once (the press's own click came while it was off).
  EXPECT_EQ(Join(Sounds()), before + " music");
}

}  // namespace
