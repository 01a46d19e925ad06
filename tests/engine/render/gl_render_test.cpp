// Real pixels: a small scene rendered by the GL renderer through SDL's offscreen driver.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "engine/render/gl_renderer.h"
#include "engine/render/gl_window.h"
#include "engine/render/png.h"
#include "engine/render/render_types.h"
#include "engine/ui/ui_types.h"
#include "tests/support/counted_new.h"
#include "tests/support/scene_fixture.h"

// Mesa keeps a few allocations for the life of the process and unloads its driver at exit; the
// driver is pinned (see PinGlDriver) so the leak checker can name it, and its leaks are not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libEGL_mesa\nleak:libgallium\nleak:swrast_dri\nleak:libglapi\nleak:libLLVM\n";
}

// Keeps every loaded GL driver library mapped until exit.
static void PinGlDriver() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path.find("mesa") != std::string::npos || path.find("gallium") != std::string::npos ||
        path.find("_dri") != std::string::npos || path.find("glapi") != std::string::npos) {
      dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
  }
}

namespace {

constexpr const char* kScene = R"({"objects": [
  {"name": "Camera", "tag": "MainCamera", "transform": {"position": [0, 0.6, -5], "rotation": [6, 0, 0]},
   "components": [{"type": "Camera", "fieldOfView": 50}]},
  {"name": "Sun", "transform": {"rotation": [50, -30, 0]}, "components": [{"type": "Light"}]},
  {"name": "Ground", "transform": {"position": [0, -0.5, 0]},
   "components": [{"type": "MeshRenderer", "mesh": "Plane", "material": "ground.json"}]},
  {"name": "Cube", "transform": {"rotation": [0, 20, 0]},
   "components": [{"type": "MeshRenderer", "mesh": "Cube", "material": "red.json"}]},
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "GraphicRaycaster"}],
   "children": [
     {"name": "Title", "components": [
       {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
        "anchoredPosition": [0, -60], "sizeDelta": [0, 90]},
       {"type": "Text", "text": "FREEZE", "fontSize": 72, "fontStyle": "Bold", "alignment": "MiddleCenter",
        "color": [1, 0.84, 0.04, 1], "outlineWidth": 4, "outlineColor": [0.1, 0.1, 0.3, 1]}]},
     {"name": "Play", "components": [
       {"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "anchoredPosition": [0, 140],
        "sizeDelta": [260, 90]},
       {"type": "Image", "color": [0.12, 0.56, 1, 1], "cornerRadius": 30}, {"type": "Button"}],
      "children": [{"name": "Label", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "Text", "text": "PLAY", "fontSize": 44, "fontStyle": "Bold", "alignment": "MiddleCenter",
         "color": [1, 1, 1, 1]}]}]}]}]})";

struct Rgb {
  int r, g, b;
};

class GlRenderTest : public test::SceneFixture {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    engine::RegisterRenderTypes();
    engine::RegisterUiTypes();
    engine::WindowOptions options;
    options.offscreen = true;
    window_ = std::make_unique<engine::GlWindow>(options);
    renderer_ = std::make_unique<engine::GlRenderer>(FC_ASSETS_DIR, window_->gles());
    PinGlDriver();
    renderer_->SetViewport(window_->pixelWidth(), window_->pixelHeight());
    engine().SetScreenSize(window_->pixelWidth(), window_->pixelHeight());
    engine().Module<engine::RenderModule>().SetBackend(renderer_.get());
    WriteFile("red.json", R"({"color": "#ff3b30"})");
    WriteFile("ground.json", R"({"color": "#8fd46b"})");
  }
  void TearDown() override {
    engine().Module<engine::RenderModule>().SetBackend(nullptr);
    renderer_.reset();
    window_.reset();
  }

  // A renderer made afresh for the same window: what it draws of the scene as it stands is the
  // picture a kept map or box must give.
  void RenewRenderer() {
    engine().Module<engine::RenderModule>().SetBackend(nullptr);
    renderer_ = std::make_unique<engine::GlRenderer>(FC_ASSETS_DIR, window_->gles());
    renderer_->SetViewport(window_->pixelWidth(), window_->pixelHeight());
    engine().Module<engine::RenderModule>().SetBackend(renderer_.get());
  }

  // A pixel with y counted from the bottom, as the game counts.
  Rgb At(int x, int yFromBottom) const {
    const std::size_t i = (static_cast<std::size_t>(image_.height - 1 - yFromBottom) *
                               static_cast<std::size_t>(image_.width) +
                           static_cast<std::size_t>(x)) *
                          4;
    return {image_.rgba[i], image_.rgba[i + 1], image_.rgba[i + 2]};
  }
  int CountNear(Rgb want, int x0, int y0, int x1, int y1, int tolerance) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const Rgb p = At(x, y);
        if (std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
            std::abs(p.b - want.b) <= tolerance) {
          ++n;
        }
      }
    }
    return n;
  }

  std::unique_ptr<engine::GlWindow> window_;
  std::unique_ptr<engine::GlRenderer> renderer_;
  engine::Image8 image_;
};

TEST_F(GlRenderTest, KnownPixelsOfATestScene) {
  LoadScene(kScene);
  Frames(3);
  image_ = window_->ReadPixels();
  ASSERT_EQ(image_.width, 540);
  ASSERT_EQ(image_.height, 960);

  // The red cube fills the centre of the screen.
  const Rgb centre = At(270, 480);
  EXPECT_GT(centre.r, 150) << centre.g << " " << centre.b;
  EXPECT_LT(centre.g, 110);
  EXPECT_LT(centre.b, 110);
  // Sky above, bluer than it is red.
  const Rgb sky = At(20, 800);
  EXPECT_GT(sky.b, sky.r + 30);
  // The button's blue, beside its label, and its rounded corner lets the scene show through.
  const Rgb button = At(270 - 115, 140);
  EXPECT_NEAR(button.r, 31, 12);
  EXPECT_NEAR(button.g, 143, 12);
  EXPECT_NEAR(button.b, 255, 12);
  const Rgb corner = At(270 - 129, 140 - 44);
  EXPECT_FALSE(std::abs(corner.r - 31) < 12 && std::abs(corner.b - 255) < 12);
  // The white label and the yellow title are drawn where their rectangles are, and only there.
  EXPECT_GT(CountNear({255, 255, 255}, 170, 110, 370, 170, 20), 300);
  EXPECT_GT(CountNear({255, 214, 10}, 100, 810, 440, 890, 30), 1000);
  EXPECT_EQ(CountNear({255, 214, 10}, 0, 300, 540, 700, 30), 0);

  // The screenshot file holds the same picture, top row first.
  const std::string file = (dir().path() / "shot.png").string();
  std::string error;
  ASSERT_TRUE(engine::WritePng(file, image_, &error)) << error;
  const engine::Image8 back = engine::ReadPng(file);
  EXPECT_EQ(back.width, 540);
  EXPECT_EQ(back.rgba, image_.rgba);
  if (const char* keep = std::getenv("FC_KEEP_GL_TEST_PNG")) engine::WritePng(keep, image_);
}

TEST_F(GlRenderTest, AVeilOverTheWholeScreenBlendsEveryPixel) {
  // No camera: the backdrop is the plain clear, half covered by a black veil on whole pixels,
  // with a rounded panel on it.
  LoadScene(R"({"objects": [{"name": "Canvas", "components": [{"type": "RectTransform"},
      {"type": "Canvas"}], "children": [
    {"name": "Veil", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
      "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image", "color": [0, 0, 0, 0.5]}]},
    {"name": "Panel", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0.5],
      "anchorMax": [0.5, 0.5], "sizeDelta": [200.5, 100]},
      {"type": "Image", "color": [1, 1, 1, 1], "cornerRadius": 20}]}]}]})");
  Frames(2);
  image_ = window_->ReadPixels();
  const Rgb veiled{37, 77, 125};  // the backdrop (0.29, 0.60, 0.98) at half
  EXPECT_EQ(CountNear(veiled, 0, 0, 540, 400, 2), 540 * 400);
  EXPECT_EQ(CountNear(veiled, 0, 560, 540, 960, 2), 540 * 400);
  EXPECT_EQ(CountNear({255, 255, 255}, 180, 440, 360, 520, 2), 180 * 80);
}

// Pixels that differ between two pictures by more than a little.
int PixelsChanged(const engine::Image8& a, const engine::Image8& b) {
  int n = 0;
  for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
    if (std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
            std::abs(a.rgba[i + 2] - b.rgba[i + 2]) >
        24) {
      ++n;
    }
  }
  return n;
}

// A black veil at half over the test scene, first under its title and button, then over all.
// The sun shines brighter than the screen shows, as the veil must see it.
TEST_F(GlRenderTest, AVeilDarkensWhatLiesUnderItAndNothingAbove) {
  std::string bright = kScene;
  const std::string light = R"({"type": "Light")";
  bright.insert(bright.find(light) + light.size(), R"(, "intensity": 2.5)");
  LoadScene(bright);
  Frames(3);
  const engine::Image8 plain = window_->ReadPixels();
  const std::string veil = R"({"name": "Veil", "components": [{"type": "RectTransform",
      "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"type": "Image", "color": [0, 0, 0, 0.5]}]})";
  struct Case {
    const char* name;
    bool overAll;
    Rgb button, title;  // as drawn
  };
  for (const Case& c : {Case{"under the title and button", false, {31, 143, 255}, {255, 214, 10}},
                        Case{"over all", true, {15, 71, 127}, {127, 107, 5}}}) {
    SCOPED_TRACE(c.name);
    std::string scene = bright;
    // The canvas's children: the title first, the button last (the scene ends "]}]}").
    if (c.overAll) {
      scene.insert(scene.size() - 4, ", " + veil);
    } else {
      scene.insert(scene.find(R"({"name": "Title")"), veil + ",");
    }
    LoadScene(scene);
    Frames(3);
    image_ = window_->ReadPixels();
    ASSERT_EQ(image_.rgba.size(), plain.rgba.size());
    // Away from the title and the button every pixel is the plain one at half.
    int wrong = 0;
    for (int y = 180; y < 740; ++y) {
      for (int x = 0; x < image_.width; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * 540 + static_cast<std::size_t>(x)) * 4;
        for (std::size_t k = 0; k < 3; ++k) {
          wrong += std::abs(image_.rgba[i + k] - plain.rgba[i + k] / 2) > 2 ? 1 : 0;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    const Rgb button = At(270 - 115, 140);
    EXPECT_NEAR(button.r, c.button.r, 12);
    EXPECT_NEAR(button.g, c.button.g, 12);
    EXPECT_NEAR(button.b, c.button.b, 12);
    EXPECT_GT(CountNear(c.title, 100, 810, 440, 890, 30), 1000);
  }
}

TEST_F(GlRenderTest, ShadowsFallAndFollowTheirCaster) {
  LoadScene(kScene);
  Frames(3);
  const engine::Image8 still = window_->ReadPixels();
  // A still scene keeps the map it drew; what it shows is still the cube's shadow.
  EXPECT_EQ(renderer_->lastFrame().shadowReuses, 1u);
  auto* light = scene().Find("Sun")->GetComponent<engine::Light>();
  light->shadows = false;
  Frames(1);
  const engine::Image8 unshadowed = window_->ReadPixels();
  EXPECT_GT(PixelsChanged(still, unshadowed), 500) << "the cube casts no shadow";
  light->shadows = true;

  // The cube moves: its shadow moves with it, frame after frame, and when it comes back the
  // picture is the first one again (the maps drawn in turn never show a stale one).
  engine::Node& cube = scene().Find("Cube")->node();
  cube.SetLocalPosition(engine::Vec3(-1.2f, 0.0f, 0.0f));
  Frames(1);
  const engine::Image8 moved = window_->ReadPixels();
  EXPECT_GT(PixelsChanged(still, moved), 2000);
  Frames(2);
  EXPECT_EQ(PixelsChanged(moved, window_->ReadPixels()), 0);
  cube.SetLocalPosition(engine::Vec3(0.0f));
  Frames(1);
  EXPECT_EQ(PixelsChanged(still, window_->ReadPixels()), 0);
}

// Two still cubes and a small one between them that moves within the box they span.
constexpr const char* kMoverScene = R"({"objects": [
  {"name": "Camera", "tag": "MainCamera", "transform": {"position": [0, 0.6, -5], "rotation": [6, 0, 0]},
   "components": [{"type": "Camera", "fieldOfView": 50}]},
  {"name": "Sun", "transform": {"rotation": [50, -30, 0]}, "components": [{"type": "Light"}]},
  {"name": "Ground", "transform": {"position": [0, -0.5, 0]},
   "components": [{"type": "MeshRenderer", "mesh": "Plane", "material": "ground.json"}]},
  {"name": "Left", "transform": {"position": [-1, 0, 0]},
   "components": [{"type": "MeshRenderer", "mesh": "Cube", "material": "red.json"}]},
  {"name": "Right", "transform": {"position": [1, 0, 0]},
   "components": [{"type": "MeshRenderer", "mesh": "Cube", "material": "red.json"}]},
  {"name": "Mover", "transform": {"scale": [0.3, 0.3, 0.3]},
   "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "red.json"}]}]})";

TEST_F(GlRenderTest, StillCastersAreDrawnOnceWhileOthersMove) {
  LoadScene(kMoverScene);
  Frames(3);
  EXPECT_EQ(renderer_->lastFrame().shadowCasters, 0u);
  const engine::Image8 still = window_->ReadPixels();
  engine::Node& mover = scene().Find("Mover")->node();
  // The first move draws the still cubes once more, with the mover now apart; after that each
  // frame draws only the mover over the kept map.
  const std::uint64_t drawn[] = {3, 1, 1, 0};
  const float xs[] = {0.1f, 0.2f, 0.3f, 0.3f};
  for (int i = 0; i < 4; ++i) {
    mover.SetLocalPosition(engine::Vec3(xs[i], 0.0f, 0.0f));
    Frames(1);
    EXPECT_EQ(renderer_->lastFrame().shadowCasters, drawn[i]) << "frame " << i;
  }
  const engine::Image8 moved = window_->ReadPixels();
  EXPECT_GT(PixelsChanged(still, moved), 50) << "the mover's shadow stayed where it was";
  // The kept map with the mover over it is the very picture a renderer drawing everything anew
  // makes of the same scene.
  RenewRenderer();
  Frames(1);
  EXPECT_EQ(renderer_->lastFrame().shadowCasters, 3u);
  EXPECT_EQ(PixelsChanged(moved, window_->ReadPixels()), 0);
  // A still cube moving draws the still map again, with that cube apart from now on.
  scene().Find("Left")->node().SetLocalPosition(engine::Vec3(-1.0f, 0.0f, 0.2f));
  Frames(1);
  EXPECT_EQ(renderer_->lastFrame().shadowCasters, 3u);
}

TEST_F(GlRenderTest, AMoverGoingRoundLeavesNoShadowBehind) {
  LoadScene(kMoverScene);
  Frames(3);
  // Round a small circle, the maps taken in turn three times over: each gives back the still
  // cubes' depths where the mover was drawn over it before.
  engine::Node& mover = scene().Find("Mover")->node();
  for (int i = 0; i < 9; ++i) {
    const float angle = 0.7f * static_cast<float>(i);
    mover.SetLocalPosition(engine::Vec3(0.4f * std::cos(angle), 0.0f, 0.4f * std::sin(angle)));
    Frames(1);
    EXPECT_EQ(renderer_->lastFrame().shadowCasters, i == 0 ? 3u : 1u) << "frame " << i;
  }
  const engine::Image8 kept = window_->ReadPixels();
  RenewRenderer();
  Frames(1);
  EXPECT_EQ(PixelsChanged(kept, window_->ReadPixels()), 0);
}

TEST_F(GlRenderTest, AMoverLeavingTheBoxWidensItOnlyNowAndThen) {
  LoadScene(kMoverScene);
  Frames(3);
  engine::Node& mover = scene().Find("Mover")->node();
  // It rises far above the cubes, a tenth a frame, as a thrown ball flies: the still cubes are
  // drawn again only when the box steps wider, the mover every frame.
  int full = 0;
  for (int i = 1; i <= 30; ++i) {
    mover.SetLocalPosition(engine::Vec3(0.0f, 0.1f * static_cast<float>(i), 0.0f));
    Frames(1);
    const std::uint64_t drawn = renderer_->lastFrame().shadowCasters;
    EXPECT_GE(drawn, 1u) << "frame " << i << ": the mover cast no shadow";
    full += drawn == 3 ? 1 : 0;
  }
  EXPECT_LE(full, 8) << "a box fitted afresh each frame draws them 20 times";
  // The shadows are where a renderer drawing everything anew, in a box that just fits, puts
  // them; only their edges, sampled in a wider box, differ.
  const engine::Image8 kept = window_->ReadPixels();
  RenewRenderer();
  Frames(1);
  EXPECT_LT(PixelsChanged(kept, window_->ReadPixels()), 100);
}

// Meshes bent by the rounding shader: one below the view lifted into it, one far to the side.
TEST_F(GlRenderTest, BentMeshesAreCulledOnlyWhereTheBendCannotBringThemIntoView) {
  WriteFile("lift.json", R"({"shader": "round_mesh", "color": "#ff3b30",
      "vectors": {"_Center": [0, 0, -5, 0], "_Direction": [0, 1, 0, 0]},
      "floats": {"_Power": 0.0488, "_Offset": 0}})");
  WriteFile("slight.json", R"({"shader": "round_mesh", "color": "#ff3b30",
      "vectors": {"_Center": [0, 0, -5, 0], "_Direction": [0, 1, 0, 0]},
      "floats": {"_Power": 0.0001, "_Offset": 0}})");
  LoadScene(R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "transform": {"position": [0, 0.6, -5], "rotation": [6, 0, 0]},
     "components": [{"type": "Camera", "fieldOfView": 50}]},
    {"name": "Sun", "transform": {"rotation": [50, -30, 0]}, "components": [{"type": "Light"}]},
    {"name": "Lifted", "transform": {"position": [0, -8, 5]},
     "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "lift.json"}]},
    {"name": "Aside", "transform": {"position": [-20, 0, 5]},
     "components": [{"type": "MeshRenderer", "mesh": "Sphere", "material": "slight.json"}]}]})");
  Frames(2);
  EXPECT_EQ(renderer_->lastFrame().culled, 1u);
  image_ = window_->ReadPixels();
  EXPECT_GT(CountNear({255, 59, 48}, 0, 0, 540, 960, 90), 200) << "the lifted sphere is not drawn";
}

TEST_F(GlRenderTest, DrawingAllocatesNothingOnceWarm) {
  if (!FC_COUNT_ALLOCATIONS) GTEST_SKIP() << "the sanitizer runtime owns operator new";
  LoadScene(kScene);
  Frames(3);
  auto& render = engine().Module<engine::RenderModule>();
  const long before = test::Allocations();
  for (int i = 0; i < 5; ++i) render.Render();
  EXPECT_EQ(test::Allocations() - before, 0);
}

}  // namespace
