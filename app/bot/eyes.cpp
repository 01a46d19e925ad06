/*
 * Turns the active scene into what shows on screen: captions, texts, and the lines, rings, handles
 * and hands as the main camera projects them. Look does most of the work: it groups spheres into
 * lines by their parent node, sorts each line, then ties the rings to the lines through that same
 * parent and adds the handles. Points that are not in front of the camera are left out throughout.
 */
#include "app/bot/eyes.h"

#include <exception>
#include <limits>
#include <utility>

#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "gameplay/handle_look.h"
#include "gameplay/prediction.h"

namespace app::bot {

namespace {

std::string Caption(const engine::Button& button) {
  if (const auto* text = button.GetComponentInChildren<engine::Text>()) return text->text;
  return {};
}

// Green must lead both other channels by more than 0.2: (0.2, 0.9, 0.3) leads by 0.6 and passes,
// while white and yellow (1, 1, 0) lead by 0 and fail.
bool LooksGreen(const engine::Color& c) {
  return c.y - std::max(c.x, c.z) > 0.2f;
}

// "Sphere12" → 12: the place of a sphere along its line.
int SphereOrder(const std::string& name) {
  int order = 0;
  bool digits = false;
  for (const char c : name) {
    // The bound stops the number growing once it has seven digits, so it ends at 9,999,999 at most
    // and cannot overflow an int.
    if (c >= '0' && c <= '9' && order < 1'000'000) {
      order = order * 10 + (c - '0');
      digits = true;
    }
  }
  // A name without digits sorts behind the numbered spheres.
  return digits ? order : std::numeric_limits<int>::max();
}

// One sphere of a line as the bot sees it.
struct SeenSphere {
  int order;
  engine::Vec2 at;
  bool green;
};

}  // namespace

void VisibleButtons(std::vector<ShownButton>& shown) {
  shown.clear();
  for (engine::Button* button : Shown<engine::Button>()) {
    if (!button->IsActive() || !button->IsInteractable()) continue;
    auto* rect = button->GetComponent<engine::RectTransform>();
    auto* canvas = button->GetComponentInParent<engine::Canvas>();
    // Without both of these the button's place could not be worked out later, so it is not
    // offered.
    if (!rect || !canvas) continue;
    shown.push_back({Caption(*button), rect, canvas, std::nullopt});
  }
}

bool TextShown(const std::string& wanted) {
  for (const engine::Text* text : Shown<engine::Text>()) {
    if (text->text == wanted && text->isActiveAndEnabled()) return true;
  }
  return false;
}

std::optional<int> ShownLevelNumber() {
  const std::string prefix = "LEVEL ";
  for (const engine::Text* text : Shown<engine::Text>()) {
    // rfind from position 0 can match only at the start of the text, so this is a prefix test.
    if (!text->isActiveAndEnabled() || text->text.rfind(prefix, 0) != 0) continue;
    try {
      // stoi reads the leading number and ignores what follows it; it throws when there is none or
      // it does not fit an int, and the search then goes on with the next text.
      return std::stoi(text->text.substr(prefix.size()));
    } catch (const std::exception&) {
      // Not a number: some other text starting with the word.
    }
  }
  return std::nullopt;
}

engine::Ref<engine::SceneObject> SceneMarker(engine::Engine& engine) {
  engine::Scene* scene = engine.activeScene();
  if (!scene || scene->roots().empty()) return {};
  return engine::Ref<engine::SceneObject>(&scene->roots().front()->sceneObject());
}

void Look(CatchView& view) {
  view.handles.clear();
  std::size_t lineCount = 0;
  if (const engine::Camera* camera = engine::Camera::main()) {
    const engine::Camera::ScreenProjection picture(*camera);
    auto project = [&](const engine::Vec3& world, engine::Vec2& out) {
      const engine::Vec3 p = picture(world);
      out = engine::Vec2(p.x, p.y);
      return p.z > 0.0f;
    };
    // The spheres of each line, the lines in the order the scene holds them.
    thread_local std::vector<std::pair<const engine::Node*, std::vector<SeenSphere>>> seen;
    // `seen` outlives the call to keep its memory, so only its first lineCount entries belong to
    // this look; later ones may hold old spheres and stale node pointers.
    for (auto* sphere : Shown<Project::Scripts::PredictionObject>()) {
      engine::Vec2 at;
      if (!sphere->isActiveAndEnabled() || !project(sphere->node().position(), at)) continue;
      bool green = false;
      if (const auto* r = sphere->GetComponent<engine::MeshRenderer>(); r && r->material) {
        // The tint multiplies the material's colour, so both decide what shows. A sphere without a
        // renderer or material stays not green and keeps its whole line from being green.
        green = LooksGreen(r->material->color() * r->color);
      }
      const engine::Node* id = sphere->node().parent();
      std::size_t k = 0;
      while (k < lineCount && seen[k].first != id) ++k;
      if (k == lineCount) {
        if (k == seen.size()) seen.emplace_back();
        seen[k].first = id;
        seen[k].second.clear();
        ++lineCount;
      }
      seen[k].second.push_back({SphereOrder(sphere->sceneObject().name()), at, green});
    }
    // Lines left from the previous look are reused with their contents, so each field has to be
    // written again below: id, points and green here, the marker in its own loop.
    view.lines.resize(lineCount);
    for (std::size_t k = 0; k < lineCount; ++k) {
      // In the order of flight; an insertion sort keeps spheres of one place in the scene's order
      // and passes once over a line already in order, as a line usually is.
      auto& spheres = seen[k].second;
      for (std::size_t i = 1; i < spheres.size(); ++i) {
        // For orders 1, 3, 2 the last sphere moves one step forward, giving 1, 2, 3; the strict
        // comparison is what leaves equal orders alone.
        for (std::size_t j = i; j > 0 && spheres[j].order < spheres[j - 1].order; --j) {
          std::swap(spheres[j], spheres[j - 1]);
        }
      }
      CatchView::Line& line = view.lines[k];
      line.id = seen[k].first;
      line.points.clear();
      line.green = !spheres.empty();
      for (const SeenSphere& sphere : spheres) {
        line.points.push_back(sphere.at);
        line.green = line.green && sphere.green;
      }
    }
    // Each line's ring, found through the first of its spheres still there.
    for (std::size_t k = 0; k < lineCount; ++k) view.lines[k].marker.reset();
    for (const auto* prediction : Shown<Project::Scripts::Prediction>()) {
      const auto marker = prediction->MarkerPoint();
      if (!marker) continue;
      const engine::Node* id = nullptr;
      for (const auto& sphere : prediction->_predictionObjects) {
        if (sphere) {
          id = sphere->node().parent();
          break;
        }
      }
      for (std::size_t k = 0; k < lineCount; ++k) {
        engine::Vec2 at;
        // A ring behind the camera, or one whose line has no visible sphere, is dropped, so a
        // line's marker can be empty.
        if (view.lines[k].id == id && project(*marker, at)) view.lines[k].marker = at;
      }
    }
    for (auto* handle : Shown<Project::Scripts::MovableOnMouse>()) {
      engine::Vec2 at;
      // A handle is listed even when its hand cannot be seen; only the hand's place is then empty.
      if (handle->isActiveAndEnabled() && project(handle->node().position(), at)) {
        const auto hand = HandOnScreen(*handle);
        view.handles.push_back({engine::Ref<Project::Scripts::MovableOnMouse>(handle), at,
                                hand ? std::optional<engine::Vec2>(hand->at) : std::nullopt});
      }
    }
  }
  // Matters when there is no main camera: lineCount is still 0, so the lines of the last look are
  // removed. On such an empty view AllGreen is true and AnyGreen false.
  view.lines.resize(lineCount);
}

std::optional<SeenHand> HandOnScreen(const Project::Scripts::MovableOnMouse& handle) {
  const engine::Camera* camera = engine::Camera::main();
  const auto* look = handle.GetComponent<Project::Scripts::HandleLook>();
  const engine::Node* hand = look ? look->_hand.Get() : nullptr;
  if (!camera || !hand) return std::nullopt;
  const engine::Vec3 p = camera->WorldToScreenPoint(hand->position());
  // Written as a negated comparison so that a NaN depth is refused as well.
  if (!(p.z > 0.0f)) return std::nullopt;
  return SeenHand{engine::Vec2(p.x, p.y), look->handLeftBehind()};
}

}  // namespace app::bot
