#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/ui/graphic.h"
#include "framework/pool/pool_sample.h"

namespace Template::Samples::Pools {

// Makes the pool sample visible: copies of a template all appear where the template stands, so
// this lines up the pooled objects that are out and says how many wait in the pool.
class PoolSampleView final : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> _text;
  float Spacing = 1.5f;

 protected:
  void Update() override;

 private:
  std::vector<PoolObjectMono*> shown_;  // reused every frame
  // The text changes only when a count does.
  std::size_t lastShown_ = static_cast<std::size_t>(-1);
  std::size_t lastPooled_ = static_cast<std::size_t>(-1);
};

}  // namespace Template::Samples::Pools
