#include "app/bot/bot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/bot/eyes.h"
#include "app/bot/moments.h"
#include "app/bot/pairing.h"
#include "app/bot/plan.h"
#include "app/bot/report.h"
#include "engine/core/scene.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/render/camera.h"
#include "gameplay/movable_on_mouse.h"

namespace app {

namespace {

// The bot's eyes, its pairing of hands with lines, its drags and its report.
using namespace bot;

// A bot that sees nothing to do for this long (game frames) gives up.
constexpr int kPatienceFrames = 60 * 30;
// Frames a reloaded level is given to show its start prompt.
constexpr int kReloadFrames = 60;
// How near the ring the hand's picture must come, in pixels: well inside the drawn hand.
constexpr float kAimPixels = 3.0f;

// Thrown out of the bot's play when the engine is asked to quit (a stop signal, say).
struct Quit {};
// Thrown out of a level's play when its scene was replaced before its result was tapped: the
// level was reloaded (`--watch` saw a file it uses change).
struct Reloaded {};

class Bot {
 public:
  Bot(engine::Engine& engine, engine::ScriptedInput& input, const BotOptions& options,
      std::ostream& out)
      : engine_(engine),
        input_(input),
        watch_(options.watch),
        out_(out),
        aim_(engine, options.noise) {}

  void Step() {
    engine_.Step();
    if (engine_.quitRequested()) throw Quit{};
    if (playing_ && !*playing_) throw Reloaded{};
    if (!watch_) return;
    watch_({});
    moments_.Notice(watch_);
  }
  void Remember(std::string_view moment) {
    if (watch_) watch_(moment);
  }

  // What the screen shows this frame: looked at once, however often the bot asks before the
  // next frame changes it.
  const CatchView& View() {
    if (viewFrame_ != engine_.time().frameCount) {
      Look(view_);
      viewFrame_ = engine_.time().frameCount;
    }
    return view_;
  }
  std::optional<SeenButton> SeeButton(const std::string& caption) {
    if (buttonsFrame_ != engine_.time().frameCount) {
      VisibleButtons(buttons_);
      laidOut_.clear();
      buttonsFrame_ = engine_.time().frameCount;
    }
    for (ShownButton& b : buttons_) {
      if (b.caption != caption) continue;
      if (!b.center) {
        // A layout places a canvas's whole tree at once: once a frame is enough.
        if (std::find(laidOut_.begin(), laidOut_.end(), b.canvas) == laidOut_.end()) {
          b.canvas->Layout();
          laidOut_.push_back(b.canvas);
        }
        b.center = b.rect->ScreenRect().center();
      }
      return SeenButton{b.caption, *b.center};
    }
    return std::nullopt;
  }

  // Runs frames until `ready` returns true; false when patience runs out.
  template <class F>
  bool FramesUntil(F&& ready) {
    for (int i = 0; i < kPatienceFrames; ++i) {
      if (ready()) return true;
      Step();
    }
    return ready();
  }

  void Tap(engine::Vec2 at) {
    input_.Tap(at);
    // The press, then the release: a click.
    Step();
    Step();
  }

  bool Stuck(const std::string& waitingFor) {
    const engine::Scene* scene = engine_.activeScene();
    out_ << "bot: stuck waiting for " << waitingFor << " in scene '"
         << (scene ? scene->name() : std::string("none")) << "'\n";
    return false;
  }

  engine::Vec2 Screen() const {
    return {static_cast<float>(engine_.screenWidth()), static_cast<float>(engine_.screenHeight())};
  }

  // Where the pressed handle shows now, or nothing once it is gone.
  std::optional<engine::Vec2> HandleOnScreen(
      const engine::Ref<Project::Scripts::MovableOnMouse>& h) {
    const engine::Camera* camera = engine::Camera::main();
    if (!h || !camera) return std::nullopt;
    const engine::Vec3 p = camera->WorldToScreenPoint(h->node().position());
    return engine::Vec2(p.x, p.y);
  }

  bool OnScreen(const std::optional<engine::Vec2>& at) const {
    return at && glm::all(glm::greaterThanEqual(*at, engine::Vec2(0.0f))) &&
           glm::all(glm::lessThan(*at, Screen()));
  }

  // Puts the finger on the handle's picture; false when it is not on screen.
  bool Grab(const engine::Ref<Project::Scripts::MovableOnMouse>& handle) {
    const auto at = HandleOnScreen(handle);
    if (!OnScreen(at)) return false;
    finger_ = glm::clamp(*at, engine::Vec2(0.0f), Screen() - 1.0f);
    input_.PointerDown(finger_);
    pressed_ = true;
    Step();
    return true;
  }
  void LetGo() {
    input_.PointerUp(finger_);
    pressed_ = false;
    Step();
  }

  // Moves the held finger so the handle's picture comes within `near` pixels of `goal`, a few
  // small moves a frame, as a person does: it watches how far the handle goes for how far the
  // finger goes (the drag need not follow the finger one to one) and corrects. A finger at the
  // screen's edge lets go and grips the handle again. Stops early when `done` says so.
  template <class F>
  bool DragHandleTo(const engine::Ref<Project::Scripts::MovableOnMouse>& handle, engine::Vec2 goal,
                    float near, F&& done) {
    return DragUntil(
               handle, [&] { return HandleOnScreen(handle); }, goal, near, done,
               [] { return false; }) &&
           done();
  }

  // The same for the character's hand the handle pulls: false once the hand stops following (the
  // arm is straight and the faint line from hand to handle shows) while the handle goes on
  // towards the goal, as a person sees the hand can go no further.
  template <class F>
  bool DragHandTo(const engine::Ref<Project::Scripts::MovableOnMouse>& handle, engine::Vec2 goal,
                  float near, F&& done) {
    constexpr int kStalledFrames = 12;
    float best = std::numeric_limits<float>::infinity();
    int stalled = 0;
    const auto hand = [&]() -> std::optional<engine::Vec2> {
      if (!handle) return std::nullopt;
      const auto seen = HandOnScreen(*handle);
      if (!seen) return std::nullopt;
      return seen->at;
    };
    const auto outOfReach = [&] {
      const auto seen = handle ? HandOnScreen(*handle) : std::nullopt;
      const auto pulled = HandleOnScreen(handle);
      if (!seen || !pulled) return true;
      const float d = glm::distance(seen->at, goal);
      if (d < best - 0.5f) {
        best = d;
        stalled = 0;
      } else if (seen->leftBehind && glm::distance(*pulled, goal) < d) {
        ++stalled;  // the handle is past the hand on the way to the goal, and the hand stays
      }
      return stalled >= kStalledFrames;
    };
    return DragUntil(handle, hand, goal, near, done, outOfReach);
  }
  bool DragHandTo(const engine::Ref<Project::Scripts::MovableOnMouse>& handle, engine::Vec2 goal,
                  float near) {
    return DragHandTo(handle, goal, near, [] { return false; });
  }

  // The drag both follow: the finger moves until what `where` sees comes within `near` of
  // `goal` (true), `done` holds (true) or `giveUp` does (false), for at most two seconds.
  template <class Where, class F, class G>
  bool DragUntil(const engine::Ref<Project::Scripts::MovableOnMouse>& handle, Where&& where,
                 engine::Vec2 goal, float near, F&& done, G&& giveUp) {
    constexpr int kFrames = 120;
    constexpr int kMovesPerFrame = 4;
    constexpr float kMaxStep = 24.0f;  // pixels of finger travel a frame
    for (int frame = 0; frame < kFrames; ++frame) {
      if (done()) return true;
      const auto before = where();
      if (!before) return false;
      const engine::Vec2 error = goal - *before;
      if (glm::length(error) < near) return true;
      if (giveUp()) return false;
      engine::Vec2 step = error * 0.7f / response_;
      if (glm::length(step) > kMaxStep) step *= kMaxStep / glm::length(step);
      const engine::Vec2 from = finger_;
      finger_ = glm::clamp(finger_ + step, engine::Vec2(0.0f), Screen() - 1.0f);
      if (glm::length(finger_ - from) < 0.25f * glm::length(step)) {
        // The edge of the screen: a person lifts the finger and takes the handle again.
        LetGo();
        if (!Grab(handle)) return false;
        continue;
      }
      for (int i = 1; i <= kMovesPerFrame; ++i) {
        input_.PointerMove(from + (finger_ - from) * (static_cast<float>(i) / kMovesPerFrame));
      }
      Step();
      if (!OnScreen(HandleOnScreen(handle))) {
        // A handle taken past the screen's edge could not be taken again: the finger goes back.
        input_.PointerMove(from);
        finger_ = from;
        Step();
        return false;
      }
      const auto after = where();
      if (!after) return false;
      const engine::Vec2 moved = *after - *before;
      const engine::Vec2 pushed = finger_ - from;
      for (int axis = 0; axis < 2; ++axis) {
        if (std::abs(pushed[axis]) > 0.5f && moved[axis] * pushed[axis] > 0.0f) {
          const float seen = std::clamp(moved[axis] / pushed[axis], 0.05f, 50.0f);
          response_[axis] = 0.5f * response_[axis] + 0.5f * seen;
        }
      }
    }
    return done() || glm::length(goal - where().value_or(goal + near)) < near;
  }

  // Presses the handle and brings its hand onto `goal`; lets go either way. False when the hand
  // cannot get there.
  bool PutHandOn(const engine::Ref<Project::Scripts::MovableOnMouse>& handle, engine::Vec2 goal) {
    if (!Grab(handle)) return false;
    Rejoin(handle);
    const bool there = DragHandTo(handle, goal, kAimPixels);
    // The last look may come a frame late: let the line show what the hand does now.
    Step();
    LetGo();
    return there;
  }

  // A held handle left beyond the arm's reach goes back onto its hand first: pulled further
  // out, it would only drag the straight arm along.
  void Rejoin(const engine::Ref<Project::Scripts::MovableOnMouse>& handle) {
    response_ = engine::Vec2(1.0f);
    const auto hand = handle ? HandOnScreen(*handle) : std::nullopt;
    if (hand && hand->leftBehind) DragHandleTo(handle, hand->at, kAimPixels, [] { return false; });
  }

  // A player who sees the line stay white: the held hand onto the ring, and when the arm cannot
  // get there, along the line from the ring outwards until it turns green (the ball meets the
  // arm wherever the line passes through it). Whether it did.
  bool SeekGreen(const engine::Ref<Project::Scripts::MovableOnMouse>& handle,
                 const CatchView::Line& line) {
    Rejoin(handle);
    const auto green = [&] { return View().Green(line.id); };
    if (!line.marker || DragHandTo(handle, *line.marker, kAimPixels, green)) return green();
    std::vector<engine::Vec2> along;
    for (const engine::Vec2& p : Resample(line.points, 12.0f)) {
      if (OnScreen(p)) along.push_back(p);
    }
    std::sort(along.begin(), along.end(), [&](engine::Vec2 a, engine::Vec2 b) {
      return glm::distance(a, *line.marker) < glm::distance(b, *line.marker);
    });
    for (const engine::Vec2& p : along) {
      if (DragHandTo(handle, p, kAimPixels, green) && green()) return true;
    }
    return green();
  }
  void TryForGreen(const engine::Ref<Project::Scripts::MovableOnMouse>& handle,
                   const CatchView::Line& line) {
    if (!Grab(handle)) return;
    SeekGreen(handle, line);
    // The last look may come a frame late: let the line show what the hand does now.
    Step();
    LetGo();
  }

  // The freeze of a real level, played as a person would: for every line not yet blocked, the
  // hand nearest its ring is dragged onto the ring (off by the bot's noise), and the line shows
  // whether that stops the ball. A ring beyond every arm's reach stays open. CONTINUE shows only
  // after a line first turned green: a hand that missed goes onto the ring and back to where it
  // was aimed, as a player who saw the line turn green and slipped. To lose on purpose, one hand
  // goes into a line and back out of it. Then CONTINUE.
  bool PlayCatch(bool lose) {
    CatchView view;
    if (!FramesUntil([&] {
          view = View();
          return !view.handles.empty() && !view.lines.empty() &&
                 std::all_of(view.lines.begin(), view.lines.end(),
                             [](const CatchView::Line& l) { return l.points.size() >= 2; });
        })) {
      return Stuck("the drag handles and the ball's line");
    }
    Remember("freeze");
    response_ = engine::Vec2(1.0f);

    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < view.lines.size(); ++i) {
      if (!view.lines[i].green) open.push_back(i);
    }
    if (lose) {
      if (!Dodge(view, open)) return false;
    } else {
      const auto pairs = PairHands(view, open);
      std::vector<bool> used(view.handles.size(), false);
      for (std::size_t i = 0; i < open.size(); ++i) {
        const CatchView::Line& line = view.lines[open[i]];
        if (View().Green(line.id) || !line.marker) continue;
        const engine::Vec2 aim = aim_(*line.marker);
        if (pairs[i]) {
          used[*pairs[i]] = true;
          PutHandOn(view.handles[*pairs[i]].handle, aim);
          continue;
        }
        // More lines than hands: a free hand if any, else whichever keeps every line blocked.
        for (std::size_t h = 0; h < view.handles.size(); ++h) {
          if (used[h]) continue;
          used[h] = true;
          PutHandOn(view.handles[h].handle, aim);
          break;
        }
      }
      if (!SeeButton("CONTINUE")) {
        // Nothing has turned green yet: the aimed hand missed, or no hand reaches.
        if (!ShowContinue(view, open)) {
          // The ring is out of every arm's reach: the level is lost, but the game shows no way
          // on before a line has turned green.
          return Stuck(
              "a hand that reaches the ring on the ball's line (out of every arm's "
              "reach; CONTINUE shows only after a line turned green)");
        }
      }
    }

    std::optional<SeenButton> go;
    if (!FramesUntil([&] { return (go = SeeButton("CONTINUE")).has_value(); })) {
      return Stuck("the CONTINUE button");
    }
    Remember("green");
    moments_.Continued(CountBalls());
    Tap(go->center);
    return true;
  }

  // A hand that missed its ring goes onto it, so the line turns green and CONTINUE shows, and
  // back to where it was aimed. False when no hand reaches any open line's ring.
  bool ShowContinue(const CatchView& view, const std::vector<std::size_t>& open) {
    for (const std::size_t i : open) {
      const CatchView::Line& line = view.lines[i];
      if (!line.marker) continue;
      for (const std::size_t h : HandsFor(view, i)) {
        const auto& handle = view.handles[h].handle;
        // Where the aimed hand landed; (-1, -1) when it is not to be seen.
        engine::Vec2 was(-1.0f);
        if (const auto seen = handle ? HandOnScreen(*handle) : std::nullopt) was = seen->at;
        TryForGreen(handle, line);
        if (!SeeButton("CONTINUE")) continue;
        if (was.x >= 0.0f && glm::distance(was, *line.marker) > kAimPixels) PutHandOn(handle, was);
        return true;
      }
    }
    return false;
  }

  // A planned loss: the hand nearest a line goes onto its ring until it turns green (CONTINUE
  // shows only after that) and back out to where it was; then every hand near a line is taken
  // well clear of it, as the ball is wider than its line.
  bool Dodge(const CatchView& view, const std::vector<std::size_t>& open) {
    bool crossed = open.empty();
    for (const std::size_t i : open) {
      const CatchView::Line& line = view.lines[i];
      if (!line.marker) continue;
      for (const std::size_t h : HandsFor(view, i)) {
        const auto& handle = view.handles[h].handle;
        const engine::Vec2 start = view.handles[h].at;
        if (!Grab(handle)) continue;
        crossed = SeekGreen(handle, line);
        if (crossed) DragHandleTo(handle, start, 1.5f, [] { return false; });
        LetGo();
        if (crossed) break;
      }
      if (crossed) break;
    }
    if (!crossed) return Stuck("the hand to cross the ball's line");
    for (const auto& h : view.handles) ClearOfLines(h.handle);
    if (View().AnyGreen()) {
      // What stands in the way is not a hand (the body, in a level thrown that way): no drag
      // lets the ball pass, and the level plays on to whatever the ball meets.
      out_ << "bot: no hand can leave a ball's line free in scene '"
           << engine_.activeScene()->name() << "'\n";
    }
    return true;
  }

  // Drags a hand away from the lines until its picture is well clear of every one.
  void ClearOfLines(const engine::Ref<Project::Scripts::MovableOnMouse>& handle) {
    constexpr float kClear = 110.0f;  // pixels
    for (int attempt = 0; attempt < 4; ++attempt) {
      const CatchView view = View();
      const auto at = HandleOnScreen(handle);
      if (!at || view.lines.empty()) return;
      // The nearest point of any line, and the way from it to the hand.
      float nearest = std::numeric_limits<float>::infinity();
      engine::Vec2 from = *at;
      for (const auto& line : view.lines) {
        for (const engine::Vec2& p : Resample(line.points, 5.0f)) {
          if (glm::distance(p, *at) < nearest) {
            nearest = glm::distance(p, *at);
            from = p;
          }
        }
      }
      if (nearest >= kClear && !view.AnyGreen()) return;
      engine::Vec2 away = *at - from;
      away = glm::length(away) > 0.5f ? away / glm::length(away) : engine::Vec2(0.0f, -1.0f);
      const engine::Vec2 goal = glm::clamp(*at + away * (kClear + 10.0f - nearest),
                                           engine::Vec2(10.0f), Screen() - 10.0f);
      if (!Grab(handle)) return;
      DragHandleTo(handle, goal, 3.0f, [] { return false; });
      LetGo();
    }
  }

  // One level, from the start prompt to the start prompt of the next scene. A level reloaded
  // on the way is played again from its start, and only that play is reported.
  bool PlayLevel(int played, bool lose) {
    for (bool again = false;; again = true) {
      try {
        return PlayLevelOnce(played, lose, again);
      } catch (const Reloaded&) {
        playing_.reset();
        out_ << "bot: level " << shownLevel_
             << " was reloaded (a file it uses changed): playing it again\n";
        // What the finger was doing reaches the new scene: a release there may start it, as
        // a person's finger lifted after a reload would.
        while (!input_.idle()) Step();
        if (pressed_) LetGo();
      }
    }
  }

  int won() const { return won_; }
  int lost() const { return lost_; }

 private:
  // One play of the level; `again` after a reload, when the level may have started already.
  bool PlayLevelOnce(int played, bool lose, bool again) {
    // A placeholder level offers WIN and FAIL; a real one pauses the ball's flight for the drag.
    const std::string choice = lose ? "FAIL" : "WIN";
    const auto prompt = [&] { return engine_.activeScene() && TextShown("TAP TO START"); };
    // A level started by a release that followed the reload shows no prompt in its first second.
    bool started = false;
    if (again) {
      started = true;
      for (int i = 0; i < kReloadFrames && started; ++i) {
        started = !prompt();
        if (started) Step();
      }
    }
    if (!started && !FramesUntil(prompt)) return Stuck("a level's start prompt");
    const auto marker = SceneMarker(engine_);
    if (!again) {
      shownLevel_ = ShownLevelNumber().value_or(played);
      moneyBefore_ = engine::Preferences::GetInt("PlayerMoney", 0);
    }
    const int levelNumber = shownLevel_;
    const int moneyBefore = moneyBefore_;
    moments_.Begin();
    Remember("start");
    if (marker) playing_ = marker;
    // Anywhere starts the level; the middle of the screen holds no button.
    if (!started) Tap({engine_.screenWidth() / 2.0f, engine_.screenHeight() / 2.0f});

    std::optional<SeenButton> play;
    bool freeze = false;
    if (!FramesUntil([&] {
          play = SeeButton(choice);
          freeze = !View().handles.empty();
          return play.has_value() || freeze;
        })) {
      return Stuck("the " + choice + " button or the drag handles");
    }
    if (play) {
      Tap(play->center);
    } else if (!PlayCatch(lose)) {
      return false;
    }

    std::optional<SeenButton> result;
    if (!FramesUntil([&] {
          result = SeeButton("NEXT");
          if (!result) result = SeeButton("REPLAY");
          return result.has_value();
        })) {
      return Stuck("the result screen");
    }
    const bool won = result->caption == "NEXT";
    Remember("result");
    // From here the scene is meant to go.
    playing_.reset();
    Tap(result->center);
    if (!FramesUntil([&] { return !marker && TextShown("TAP TO START"); })) {
      return Stuck("the next level's start prompt");
    }
    const int moneyAfter = engine::Preferences::GetInt("PlayerMoney", 0);
    // The level after the largest number a preference can hold is that number again.
    const int next = ShownLevelNumber().value_or(
        won && levelNumber < std::numeric_limits<int>::max() ? levelNumber + 1 : levelNumber);

    ReportLevel(out_, levelNumber, won, moneyBefore, moneyAfter, next);
    (won ? won_ : lost_) += 1;
    return true;
  }

  engine::Engine& engine_;
  engine::ScriptedInput& input_;
  const std::function<void(std::string_view)>& watch_;
  std::ostream& out_;
  AimError aim_;
  int won_ = 0;
  int lost_ = 0;
  // The finger during a drag, and how many pixels the handle moved per pixel of it, per axis.
  engine::Vec2 finger_{0.0f};
  engine::Vec2 response_{1.0f};
  // This frame's look at the screen, and the frame it was taken on.
  CatchView view_;
  std::uint64_t viewFrame_ = std::numeric_limits<std::uint64_t>::max();
  std::vector<ShownButton> buttons_;
  std::vector<engine::Canvas*> laidOut_;  // this frame
  std::uint64_t buttonsFrame_ = std::numeric_limits<std::uint64_t>::max();
  LevelMoments moments_;
  // The scene of the level being played until its result is tapped; empty otherwise.
  std::optional<engine::Ref<engine::SceneObject>> playing_;
  bool pressed_ = false;  // the finger is down
  int shownLevel_ = 0;    // the number of the level being played
  int moneyBefore_ = 0;   // the money as it began
};

}  // namespace

int RunBot(engine::Engine& engine, engine::ScriptedInput& input, const BotOptions& options,
           std::ostream& out) {
  // The SDK stand-ins write beside the preferences when the app named no data folder.
  if (engine::DataFolder().empty()) {
    if (auto* file = dynamic_cast<engine::FilePreferences*>(&engine::Preferences::Store())) {
      engine::SetDataFolder(file->file().parent_path());
    }
  }
  engine.SetInputSource(&input);
  const auto wallStart = std::chrono::steady_clock::now();
  const std::uint64_t frameStart = engine.time().frameCount;
  Bot bot(engine, input, options, out);
  bool ok = true;
  try {
    for (int i = 1; i <= options.levels && ok; ++i) {
      ok = bot.PlayLevel(i, options.loseEvery > 0 && i % options.loseEvery == 0);
    }
  } catch (const Quit&) {
    out << "bot: stopped, the game was asked to quit\n";
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double game = static_cast<double>(engine.time().frameCount - frameStart) *
                      engine.options().fixedFrameSeconds;
  if (options.wonLevels) *options.wonLevels = bot.won();
  ReportRun(out, bot.won(), bot.lost(), options.levels,
            engine::Preferences::GetInt("PlayerMoney", 0), wall, game);
  return ok ? 0 : 1;
}

}  // namespace app
