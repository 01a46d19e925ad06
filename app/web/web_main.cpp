// The game in a browser page: the canvas, the page's input and storage, and the frame loop on the
// browser's animation frames. `?bot=1&levels=N&seed=S` lets the bot play instead, one engine
// frame per animation frame, and prints its report to the console; `?frames=N` draws N frames as
// fast as the browser allows and prints the frame rate; `?scene=NAME` plays that one scene of the
// build list (as `play --scene` does on the desktop).
#include <GLES3/gl3.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/bot.h"
#include "engine/audio/audio.h"
#include "engine/audio/openal_device.h"
#include "engine/audio/page_audio.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/io/scene_loader.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/haptics.h"
#include "engine/platform/preferences.h"
#include "engine/platform/url_opener.h"
#include "engine/platform_web/web_canvas.h"
#include "engine/platform_web/web_input.h"
#include "engine/platform_web/web_services.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/render_module.h"
#include "gameplay/register.h"
#include "samples/register.h"

namespace {

// Where the page packs the game's files, and where the browser's storage is mounted (see
// web/storage.js). The bot plays in a scratch folder of memory, never in the player's.
constexpr const char* kAssets = "/assets";
constexpr const char* kPlayerData = "/data";
constexpr const char* kBotData = "/bot-data";

EM_JS(char*, fc_page_query, (), {
  const text = window.location.search || "";
  const size = lengthBytesUTF8(text) + 1;
  const out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});

// Waits for the browser's next animation frame (the page draws what the last frame left). The
// page's loader (web/bot.js) makes this a suspending import, so the bot's own loop of frames gives
// the browser its turn between two frames; without that support the bot is refused up front.
EM_JS(void, fc_next_animation_frame, (),
      { throw new Error("the bot needs WebAssembly stack switching (JSPI) in this browser"); });

// A message over the game (see web/index.html): kind "address" for an address the game cannot
// start from, "failure" for a game that stopped.
EM_JS(void, fc_show_problem, (const char* kind, const char* text), {
  if (typeof fcShowProblem == "function") fcShowProblem(UTF8ToString(kind), UTF8ToString(text));
});

// Says what is wrong with the page's address, in the console and on the page.
void AddressProblem(const std::string& text) {
  std::cerr << "freezecatch: " << text << "\n";
  fc_show_problem("address", text.c_str());
}

// The game stopped: the reason in the console, "reload" on the page.
void Failure(const std::string& text) {
  std::cerr << "freezecatch: " << text << "\n";
  fc_show_problem("failure", text.c_str());
}

// Asks the page to start the bot once main() has returned (see web/bot.js).
EM_JS(int, fc_schedule_bot, (), {
  if (!Module.fcStartBot) return 0;
  setTimeout(Module.fcStartBot, 0);
  return 1;
});

// The value of `key` in a query such as "?bot=1&levels=3", or nothing.
std::optional<std::string> QueryValue(std::string_view query, std::string_view key) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) == key) {
      return std::string(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// A whole number from `min` to `max` in the query, or an error naming the parameter.
std::optional<std::uint64_t> QueryNumber(std::string_view query, std::string_view key,
                                         std::uint64_t min, std::uint64_t max, std::string* bad) {
  const auto text = QueryValue(query, key);
  if (!text) return std::nullopt;
  std::uint64_t value = 0;
  const char* end = text->data() + text->size();
  const auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (text->empty() || ec != std::errc() || ptr != end || value < min || value > max) {
    if (bad->empty()) {
      *bad = "?" + std::string(key) + "=" + *text + " is not a whole number from " +
             std::to_string(min) + " to " + std::to_string(max);
    }
    return std::nullopt;
  }
  return value;
}

struct PageOptions {
  bool bot = false;
  int levels = 12;
  int loseEvery = 0;
  std::optional<std::uint64_t> seed;
  std::uint64_t frames = 0;          // 0: play on
  std::optional<std::string> scene;  // one scene of the build list, by its file name
};

std::optional<PageOptions> ReadQuery(std::string_view query) {
  constexpr std::uint64_t kIntMax = std::numeric_limits<int>::max();
  std::string bad;
  PageOptions o;
  o.bot = QueryNumber(query, "bot", 0, 1, &bad).value_or(0) == 1;
  o.levels = static_cast<int>(QueryNumber(query, "levels", 1, kIntMax, &bad).value_or(12));
  o.loseEvery = static_cast<int>(QueryNumber(query, "lose-every", 0, kIntMax, &bad).value_or(0));
  o.seed = QueryNumber(query, "seed", 0, std::numeric_limits<std::uint64_t>::max(), &bad);
  o.frames = QueryNumber(query, "frames", 1, kIntMax, &bad).value_or(0);
  o.scene = QueryValue(query, "scene");
  if (!bad.empty()) {
    AddressProblem(bad);
    return std::nullopt;
  }
  return o;
}

// Everything the page keeps while it is open. The browser calls the frame function long after
// main() has returned, so none of it lives on main's stack.
struct Page {
  PageOptions options;
  std::shared_ptr<engine::FilePreferences> prefs;
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<engine::WebCanvas> canvas;
  std::unique_ptr<engine::GlRenderer> renderer;
  std::unique_ptr<engine::WebInputSource> input;
  engine::ScriptedInput scripted;
  std::uint64_t framesDrawn = 0;
  std::chrono::steady_clock::time_point measureStart;

  void FitCanvas() {
    if (canvas->Fit()) engine->SetScreenSize(canvas->pixelWidth(), canvas->pixelHeight());
    renderer->SetViewport(canvas->pixelWidth(), canvas->pixelHeight());
  }
};

Page* page = nullptr;

void PrintProgress(const char* when) {
  std::cout << "freezecatch: " << when << ": CurrentScene "
            << engine::Preferences::GetInt("CurrentScene", 1) << ", money "
            << engine::Preferences::GetInt("PlayerMoney", 0) << "\n";
}

// Says once how long after the page started loading the game drew its first frame.
void NoteFrameDrawn() {
  static bool said = false;
  if (said) return;
  said = true;
  // The browser's clock counts from the start of the page's navigation.
  std::cout << "freezecatch: first frame drawn " << static_cast<long>(emscripten_get_now())
            << " ms after the page started loading\n";
}

void Frame() {
  try {
    page->FitCanvas();
    page->engine->Step();
  } catch (const std::exception& e) {
    emscripten_cancel_main_loop();
    Failure(e.what());
    return;
  }
  NoteFrameDrawn();
  ++page->framesDrawn;
  if (page->options.frames != 0 && page->framesDrawn == page->options.frames) {
    // The browser's GL runs behind the page: a frame the page has sent may not be drawn yet, and
    // while nothing shows the canvas the page can run far ahead of it. The clock stops once every
    // frame is drawn, as the desktop's stops after reading its last frame back. (The browser's
    // glFinish only flushes; reading a pixel waits for all the drawing before it.)
    std::uint8_t pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - page->measureStart)
            .count();
    std::cout << "rendered " << page->framesDrawn << " frames at " << page->engine->screenWidth()
              << "x" << page->engine->screenHeight() << ": "
              << (seconds > 0 ? static_cast<double>(page->framesDrawn) / seconds : 0.0) << " fps\n";
    // Measured: the page plays on at the screen's pace, leaving no unshown frames queued behind.
    emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
  }
}

// A person plays: the page's input and a frame on every animation frame of the browser.
void PlayOn() {
  page->engine->SetInputSource(page->input.get());
  page->measureStart = std::chrono::steady_clock::now();
  emscripten_set_main_loop(Frame, 0, EM_FALSE);
  // A measured run does not wait for the screen's refresh: the next frame starts as soon as the
  // browser has taken the last one, as the desktop's offscreen run does.
  if (page->options.frames != 0) emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
}

int RunBotInPage() {
  app::BotOptions bot;
  bot.levels = page->options.levels;
  bot.loseEvery = page->options.loseEvery;
  // Between two of the bot's frames the page shows the last one and takes a breath.
  bot.watch = [](std::string_view) {
    NoteFrameDrawn();
    fc_next_animation_frame();
    page->FitCanvas();
  };
  const int code = app::RunBot(*page->engine, page->scripted, bot, std::cout);
  page->prefs->Flush();
  if (page->prefs->writeError()) {
    std::cerr << "freezecatch: the preferences were not saved: " << *page->prefs->writeError()
              << "\n";
    return 1;
  }
  return code;
}

int Start(const PageOptions& options) {
  Project::Scripts::RegisterGameplayTypes();
  samples::RegisterSampleTypes();

  page = new Page();
  page->options = options;
  const std::filesystem::path data = options.bot ? kBotData : kPlayerData;
  page->prefs = std::make_shared<engine::FilePreferences>(data / "prefs.json");
  engine::Preferences::Use(page->prefs);
  engine::SetDataFolder(data);
  engine::Browser::Use(std::make_shared<engine::WebTabOpener>());
  engine::Haptics::Use(std::make_shared<engine::WebVibration>());
  engine::Audio::Use(engine::OpenAudioDevice());
  engine::FollowThePageForSound();
  PrintProgress("stored progress");

  engine::EngineOptions engineOptions;
  // The bot plays on the fixed step, so a seed plays the same game as on the desktop.
  engineOptions.fixedStep = options.bot;
  if (options.seed) {
    engineOptions.seeded = true;
    engineOptions.seed = *options.seed;
  }
  engineOptions.buildList =
      engine::ReadBuildList(std::filesystem::path(kAssets) / "scenes" / "build.json");
  if (options.scene) {
    // Only a name the build list has: the address cannot point the loader at any other file.
    std::optional<std::string> listed;
    for (const std::string& path : engineOptions.buildList) {
      if (std::filesystem::path(path).filename() == *options.scene) listed = path;
    }
    if (!listed) {
      AddressProblem("?scene=" + *options.scene + " is not a level of this game");
      return 2;
    }
    engineOptions.buildList = {*listed};
  }
  auto loader = std::make_shared<engine::SceneLoader>(kAssets);
  page->engine = std::make_unique<engine::Engine>(engineOptions, loader);
  engine::Engine& engine = *page->engine;
  engine.Module<engine::PreferencesFlush>();

  page->canvas = std::make_unique<engine::WebCanvas>();
  page->renderer = std::make_unique<engine::GlRenderer>(kAssets, /*gles=*/true);
  engine.SetScreenSize(page->canvas->pixelWidth(), page->canvas->pixelHeight());
  page->renderer->SetViewport(page->canvas->pixelWidth(), page->canvas->pixelHeight());
  engine.Module<engine::RenderModule>().SetBackend(page->renderer.get());
  page->input = std::make_unique<engine::WebInputSource>(*page->canvas);
  engine.LoadFirstScene(0);
  // As the native game does: every level's files read and built, and the physics world made,
  // before a player waits for the first level.
  loader->Warm(engine.buildList());
  engine.Module<engine::PhysicsWorld>();

  if (options.bot) {
    if (fc_schedule_bot() == 0) {
      Failure("this browser cannot run the bot (no WebAssembly stack switching)");
      return 1;
    }
    return 0;
  }
  PlayOn();
  return 0;
}

}  // namespace

// The bot's run, started by the page after main(): every frame it waits for the browser's next
// animation frame. Then the page goes on showing the game.
extern "C" EMSCRIPTEN_KEEPALIVE int fc_run_bot() {
  int code = 1;
  try {
    code = RunBotInPage();
  } catch (const std::exception& e) {
    Failure(e.what());
  }
  PrintProgress("saved progress");
  std::cout << "freezecatch: bot finished with status " << code << "\n";
  PlayOn();
  return code;
}

int main() {
  char* query = fc_page_query();
  const std::string text = query ? query : "";
  std::free(query);
  const auto options = ReadQuery(text);
  if (!options) return 2;
  try {
    return Start(*options);
  } catch (const std::exception& e) {
    Failure(e.what());
    return 1;
  }
}
