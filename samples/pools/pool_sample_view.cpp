/*
 * Every frame, sets the scene's PoolObjectMono components in a row centred on this node and keeps
 * a count text current.
 */
#include "samples/pools/pool_sample_view.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"

namespace Template::Samples::Pools {

void PoolSampleView::Update() {
  shown_.clear();
  if (engine::Scene* scene = engine::Engine::Current().activeScene()) scene->FindAll(shown_);
  const engine::Vec3 origin = node().position();
  // Starts half the row's width to the left: three objects at spacing 1.5 sit at -1.5, 0 and 1.5.
  // The empty check keeps size() - 1 from wrapping around.
  const float first = -0.5f * Spacing * static_cast<float>(shown_.empty() ? 0 : shown_.size() - 1);
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    shown_[i]->node().SetPosition(origin +
                                  engine::Vec3(first + Spacing * static_cast<float>(i), 0, 0));
  }
  const std::size_t pooled = Template::Scripts::Pools::Pool<PoolObjectMono>::Count();
  if (_text && (shown_.size() != lastShown_ || pooled != lastPooled_)) {
    lastShown_ = shown_.size();
    lastPooled_ = pooled;
    _text->SetText("shown: " + std::to_string(shown_.size()) +
                   "   in the pool: " + std::to_string(pooled));
  }
}

}  // namespace Template::Samples::Pools
