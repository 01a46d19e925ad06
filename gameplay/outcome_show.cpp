/*
 * Polls the balls found at the start each frame until the outcome of each is known, then plays it:
 * Pop for a catch, Flash for a miss. Pop, flash and text run on separate timers that Update
 * advances; a negative timer is idle. A second outcome of the same kind first ends the running one
 * by animating it to 1, which puts scales or colours back. OnSyncStart must come first, since it
 * records those resting values and makes the pieces.
 */
#include "gameplay/outcome_show.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/render/primitives.h"
#include "gameplay/enemy.h"

namespace Project::Scripts {

namespace {

constexpr int kIgnoreRaycastLayer = 2;

// A piece of the show: a plain mesh that nothing touches or hits.
engine::SceneObject& MakeShowPiece(const char* name) {
  engine::SceneObject& piece = engine::CreatePrimitive(engine::PrimitiveType::Sphere);
  piece.SetName(name);
  piece.SetLayer(kIgnoreRaycastLayer);
  if (auto* collider = piece.GetComponent<engine::SphereCollider>()) engine::Destroy(*collider);
  if (auto* renderer = piece.GetComponent<engine::MeshRenderer>()) {
    renderer->castShadows = false;
    renderer->receiveShadows = false;
  }
  piece.SetActive(false);
  return piece;
}

// Fast at first, slow at the end, for t from 0 to 1: 0.5 gives 0.75.
float EaseOut(float t) {
  return 1.0f - (1.0f - t) * (1.0f - t);
}

}  // namespace

void OutcomeShow::OnSyncStart() {
  _balls.clear();
  for (BallController* ball : engine::FindObjectsOfType<BallController>()) {
    Watched w;
    w.controller = engine::Ref<BallController>(ball);
    w.collider = engine::Ref<engine::Collider>(ball->GetComponent<engine::Collider>());
    w.node = engine::Ref<engine::Node>(&ball->node());
    w.restScale = ball->node().localScale();
    if (const Enemy* enemy = ball->_enemy.Get()) w.goal = enemy->AreaHit;
    _balls.push_back(w);
  }
  // One entry for each renderer found under a goal, with the colour AnimateFlash returns it to, so
  // this must be read while no flash is lit.
  _goalLooks.clear();
  std::vector<engine::MeshRenderer*> renderers;
  for (AreaHit* goal : engine::FindObjectsOfType<AreaHit>()) {
    renderers.clear();
    goal->sceneObject().GetComponentsInChildren(renderers, true);
    for (engine::MeshRenderer* r : renderers) {
      _goalLooks.push_back(
          {engine::Ref<AreaHit>(goal), engine::Ref<engine::MeshRenderer>(r), r->color});
    }
  }

  engine::SceneObject& glow = MakeShowPiece("CatchGlow");
  glow.GetComponent<engine::MeshRenderer>()->color = engine::Color(1.0f, 1.0f, 0.85f, 0.6f);
  _glow = engine::Ref<engine::SceneObject>(&glow);
  // Sparks leave along a golden-angle spiral over the sphere: even, and the same every time, so
  // the show draws nothing from the game's random numbers.
  for (int i = 0; i < kSparks; ++i) {
    engine::SceneObject& spark = MakeShowPiece("CatchSpark");
    spark.GetComponent<engine::MeshRenderer>()->color = _sparkColor;
    // The half step keeps sparks off the poles: with 12, y runs from 0.917 to -0.917. r is the
    // circle's radius at that height, so each direction has length 1 and the burst stays round.
    const float y = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / kSparks;
    const float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
    const float a = 2.39996323f * static_cast<float>(i);
    _sparks[static_cast<std::size_t>(i)] = {engine::Ref<engine::SceneObject>(&spark),
                                            engine::Vec3(r * std::cos(a), y, r * std::sin(a))};
  }
  for (const auto& text : {_caught, _missed}) {
    if (engine::SceneObject* t = text.Get()) t->SetActive(false);
  }
}

void OutcomeShow::Update() {
  for (Watched& ball : _balls) {
    if (ball.decided) continue;
    // Tested first, so a ball that has lost both its controller and its collider counts as caught.
    if (!ball.controller) {
      ball.decided = true;
      Pop(ball);
    } else if (!ball.collider) {
      ball.decided = true;
      Flash(ball.goal ? ball.goal.Get() : NearestGoal(ball));
    }
  }
  // Unscaled, so the show keeps its speed while the time scale is 0 or still climbing back.
  const float dt = engine::Time::unscaledDeltaTime();
  if (_popTime >= 0.0f) {
    _popTime += dt;
    AnimatePop(_popTime / kPopSeconds);
  }
  if (_flashTime >= 0.0f) {
    _flashTime += dt;
    AnimateFlash(_flashTime / kFlashSeconds);
  }
  if (_textTime >= 0.0f) {
    _textTime += dt;
    if (engine::SceneObject* text = _text.Get()) {
      // A quick swell as it comes, then it stands.
      const float grow = std::min(_textTime / 0.18f, 1.0f);
      // Starts at 1.35 and settles to 1: at 0.09 s grow is 0.5, so s is 1 + 0.35 * 0.25 = 1.0875.
      const float s = 1.0f + 0.35f * (1.0f - grow) * (1.0f - grow);
      text->node().SetLocalScale(engine::Vec3(s, s, 1.0f));
      if (_textTime > _textSeconds) {
        text->SetActive(false);
        _textTime = -1.0f;
      }
    }
  }
}

const AreaHit* OutcomeShow::NearestGoal(const Watched& ball) const {
  const engine::Node* node = ball.node.Get();
  const AreaHit* nearest = nullptr;
  float best = 0.0f;
  for (const GoalLook& look : _goalLooks) {
    const AreaHit* goal = look.goal.Get();
    if (!goal || !node) continue;
    const float d = glm::distance(goal->node().position(), node->position());
    if (!nearest || d < best) {
      nearest = goal;
      best = d;
    }
  }
  return nearest;
}

void OutcomeShow::Pop(Watched& ball) {
  ++_catches;
  // The pop finishes the one before it.
  if (_popTime >= 0.0f) AnimatePop(1.0f);
  engine::Node* node = ball.node.Get();
  // Without a node there is no place to pop: the catch is counted, but nothing shows.
  if (!node) return;
  _popAt = node->position();
  // Only a ball held in a hand is punched: one beaten off is a physics body that must keep its
  // size.
  const bool held = node->parent() && !node->sceneObject().GetComponent<engine::RigidBody>();
  _punched = held ? ball.node : engine::Ref<engine::Node>();
  _punchedRest = ball.restScale;
  _popTime = 0.0f;
  if (engine::SceneObject* glow = _glow.Get()) glow->SetActive(true);
  for (const Spark& spark : _sparks) {
    if (engine::SceneObject* s = spark.object.Get()) s->SetActive(true);
  }
  AnimatePop(0.0f);
  ShowText(_caught.Get(), _missed.Get());
}

// t is the share of the pop that has passed; 1 or more ends it. Pop relies on that ending before
// it replaces _punched, or the earlier ball would stay enlarged.
void OutcomeShow::AnimatePop(float t) {
  if (t >= 1.0f) {
    if (engine::SceneObject* glow = _glow.Get()) glow->SetActive(false);
    for (const Spark& spark : _sparks) {
      if (engine::SceneObject* s = spark.object.Get()) s->SetActive(false);
    }
    if (engine::Node* ball = _punched.Get()) ball->SetLocalScale(_punchedRest);
    _punched = {};
    _popTime = -1.0f;
    return;
  }
  const float out = EaseOut(t);
  if (engine::SceneObject* glow = _glow.Get()) {
    glow->node().SetPosition(_popAt);
    // The glow grows from 0.25 to 1 as its alpha falls from 0.6: at t 0.5 they are 0.8125 and 0.3.
    glow->node().SetLocalScale(engine::Vec3(0.25f + 0.75f * out));
    glow->GetComponent<engine::MeshRenderer>()->color.w = 0.6f * (1.0f - t);
  }
  for (const Spark& spark : _sparks) {
    if (engine::SceneObject* s = spark.object.Get()) {
      s->node().SetPosition(_popAt + spark.direction * (0.9f * out));
      s->node().SetLocalScale(engine::Vec3(0.09f * (1.0f - t) + 0.01f));
    }
  }
  if (engine::Node* ball = _punched.Get()) {
    // Up to the punch in the first third, back to rest after.
    const float k = t < 0.33f ? t / 0.33f : 1.0f - (t - 0.33f) / 0.67f;
    // At t 0.33 k is 1 and the ball is 1.6 times its rest size; at t 0.665 k is 0.5, so 1.3 times.
    ball->SetLocalScale(_punchedRest * (1.0f + (kPunchScale - 1.0f) * k));
  }
}

void OutcomeShow::Flash(const AreaHit* goal) {
  ++_misses;
  // Puts the earlier goal's colours back before _flashing changes, since AnimateFlash recolours
  // only the goal held there.
  if (_flashTime >= 0.0f) AnimateFlash(1.0f);
  _flashing = goal;
  _flashTime = 0.0f;
  AnimateFlash(0.0f);
  ShowText(_missed.Get(), _caught.Get());
}

void OutcomeShow::AnimateFlash(float t) {
  const bool done = t >= 1.0f;
  // Four blinks, the goal in the flash colour on the first half of each.
  const bool lit = !done && std::fmod(t * 4.0f, 1.0f) < 0.5f;
  for (const GoalLook& look : _goalLooks) {
    if (look.goal.Get() != _flashing) continue;
    // The last call has lit false, so it leaves the resting colours. Over 0.9 s each blink takes
    // 0.225 s.
    if (engine::MeshRenderer* r = look.renderer.Get()) r->color = lit ? _flashColor : look.rest;
  }
  if (done) {
    _flashing = nullptr;
    _flashTime = -1.0f;
  }
}

void OutcomeShow::ShowText(engine::SceneObject* show, engine::SceneObject* hide) {
  // Update times only the text in _text, so the one being replaced must be hidden here or it would
  // stay up.
  if (hide) hide->SetActive(false);
  if (!show) return;
  show->SetActive(true);
  _text = engine::Ref<engine::SceneObject>(show);
  _textTime = 0.0f;
}

}  // namespace Project::Scripts
