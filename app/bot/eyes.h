#pragma once

// The bot's eyes: what a person would see on screen — the buttons and texts shown, and during
// the freeze each ball's line and the drag handles, where the camera puts them.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "gameplay/movable_on_mouse.h"

namespace app::bot {

// What the bot finds of a kind on screen: searched again only when the scene's structure
// changed, as it looks every frame.
// The list holds until the next look for the same kind.
template <class T>
const std::vector<T*>& Shown() {
  thread_local engine::SceneQuery<T> query;
  return query.Active(engine::Engine::Current().activeScene());
}

// A button a person could tap now: shown, interactable, with its caption and where it is.
struct SeenButton {
  std::string caption;
  engine::Vec2 center{0.0f};
};

// The buttons on screen by their captions. Where one is needs its canvas laid out, so that is
// worked out only for a button the bot looks for, as a person reads the captions first.
struct ShownButton {
  std::string caption;
  engine::RectTransform* rect = nullptr;
  engine::Canvas* canvas = nullptr;
  std::optional<engine::Vec2> center;  // once looked for
};

void VisibleButtons(std::vector<ShownButton>& shown);

bool TextShown(const std::string& wanted);

// The level number on screen ("LEVEL 3"), if any.
std::optional<int> ShownLevelNumber();

// Something of the current scene that reads empty once the scene has been replaced.
engine::Ref<engine::SceneObject> SceneMarker(engine::Engine& engine);

// What a person sees of the catch while time stands still: each ball's line of spheres and the
// drag handles, where the scene's camera puts them on screen.
struct CatchView {
  struct Line {
    const engine::Node* id = nullptr;  // what holds the line's spheres together
    std::vector<engine::Vec2> points;  // in the ball's order of flight
    bool green = false;
    // The ring on the line where it passes the plane the hands move in: where a hand stops it.
    std::optional<engine::Vec2> marker;
  };
  struct Handle {
    engine::Ref<Project::Scripts::MovableOnMouse> handle;
    engine::Vec2 at{0.0f};
    std::optional<engine::Vec2> hand;  // the character's hand this handle pulls
  };
  std::vector<Line> lines;
  std::vector<Handle> handles;

  const Line* Find(const engine::Node* id) const {
    for (const Line& line : lines) {
      if (line.id == id) return &line;
    }
    return nullptr;
  }
  bool Green(const engine::Node* id) const {
    const Line* line = Find(id);
    return line && line->green;
  }
  bool AllGreen() const {
    return std::all_of(lines.begin(), lines.end(), [](const Line& l) { return l.green; });
  }
  bool AnyGreen() const {
    return std::any_of(lines.begin(), lines.end(), [](const Line& l) { return l.green; });
  }
};

// Looks at the screen into `view`; its lists keep their room from one look to the next.
void Look(CatchView& view);

// Where the hand that `handle` pulls shows on screen, and whether it has stopped following the
// handle (the arm is straight: the faint line from hand to handle shows).
struct SeenHand {
  engine::Vec2 at{0.0f};
  bool leftBehind = false;
};
std::optional<SeenHand> HandOnScreen(const Project::Scripts::MovableOnMouse& handle);

}  // namespace app::bot
