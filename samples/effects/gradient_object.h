#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace GradientSkybox {

struct GradientColorKey {
  engine::Color color{1.0f};
  float time = 0.0f;  // 0..1 along the gradient
};

struct GradientAlphaKey {
  float alpha = 1.0f;
  float time = 0.0f;
};

// Colour and alpha keys along 0..1. A new gradient runs from opaque white to opaque white.
struct Gradient {
  std::vector<GradientColorKey> colorKeys{{engine::Color(1.0f), 0.0f}, {engine::Color(1.0f), 1.0f}};
  std::vector<GradientAlphaKey> alphaKeys{{1.0f, 0.0f}, {1.0f, 1.0f}};
};

// A data asset (not a component) holding one gradient for a sky material. Nothing in the game
// reads it yet; it is kept so scenes authored with a gradient sky have somewhere to put it.
class GradientObject final : public engine::Object {
 public:
  Gradient gradient;
};

}  // namespace GradientSkybox
