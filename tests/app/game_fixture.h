#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/io/scene_loader.h"
#include "engine/platform/app_events.h"
#include "engine/platform/attribution.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/haptics.h"
#include "engine/platform/preferences.h"
#include "engine/platform/url_opener.h"
#include "engine/render/render_types.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "gameplay/register.h"
#include "samples/register.h"
#include "tests/support/scene_fixture.h"

namespace test {

// The centre of the shown, pressable button with this caption, where a finger would tap it.
inline std::optional<engine::Vec2> ShownButton(const std::string& caption) {
  for (engine::Button* b : engine::FindObjectsOfType<engine::Button>()) {
    const auto* text = b->GetComponentInChildren<engine::Text>();
    if (!b->IsActive() || !b->IsInteractable() || !text || text->text != caption) continue;
    b->GetComponentInParent<engine::Canvas>()->Layout();
    return b->GetComponent<engine::RectTransform>()->ScreenRect().center();
  }
  return std::nullopt;
}

// The whole game as the app builds it, headless: the shipped build list on the fixed step with a
// fixed seed, its files (prefs.json, events.jsonl, haptics.jsonl) in a scratch folder, and a
// scripted finger.
class GameFixture : public ::testing::Test {
 protected:
  GameFixture() {
    samples::RegisterSampleTypes();
    Project::Scripts::RegisterGameplayTypes();
    engine::RegisterRenderTypes();
    UseFreshPreferences();
    engine::SetDataFolder(dir_.path());
    engine::AppEvents::Use(nullptr);
    engine::Attribution::Use(nullptr);
    engine::Haptics::Use(nullptr);
    engine::Browser::Use(nullptr);
    engine_ = MakeEngine(ShippedBuildList(), 7);
  }
  ~GameFixture() override {
    engine_.reset();
    engine::SetDataFolder({});
    engine::Preferences::Use(std::make_shared<engine::MemoryPreferences>());
    engine::AppEvents::Use(nullptr);
  }

  // A first start: the game's files removed, the preferences read again from nothing.
  void UseFreshPreferences() {
    for (const char* file : {"prefs.json", "events.jsonl", "haptics.jsonl"}) {
      std::filesystem::remove(dir_.path() / file);
    }
    engine::Preferences::Use(std::make_shared<engine::FilePreferences>(dir_.path() / "prefs.json"));
  }

  static std::vector<std::string> ShippedBuildList() {
    return engine::ReadBuildList(std::filesystem::path(FC_ASSETS_DIR) / "scenes" / "build.json");
  }

  // A headless engine on the fixed step with its random draws seeded, as the bot runs it.
  static std::unique_ptr<engine::Engine> MakeEngine(std::vector<std::string> buildList,
                                                    std::uint64_t seed) {
    engine::EngineOptions options;
    options.fixedStep = true;
    options.seeded = true;
    options.seed = seed;
    options.buildList = std::move(buildList);
    return std::make_unique<engine::Engine>(options,
                                            std::make_shared<engine::SceneLoader>(FC_ASSETS_DIR));
  }

  // The game started again from nothing: the old engine gone first (it may still write its
  // preferences), then fresh files and a new engine.
  void Restart(std::vector<std::string> buildList, std::uint64_t seed) {
    engine_.reset();
    UseFreshPreferences();
    engine_ = MakeEngine(std::move(buildList), seed);
  }

  TempDir dir_;
  engine::ScriptedInput input_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace test
