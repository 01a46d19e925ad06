// The shadow pass of the GL renderer. What stands still is drawn once into a map of its own and
// kept; a frame where only a few casters move (the character's idle, a ball in flight) copies that
// map and draws just the movers over it, instead of every caster again.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <limits>

#include "engine/render/gl_renderer.h"

namespace engine {

bool GlRenderer::CastsVisibleShadow(const DrawItem& item, const FrameData& frame) {
  if (!item.castShadows) return false;
  if (item.mesh->type != PrimitiveType::Plane) return true;
  // A floor under a sun from above shadows only what lies beneath it, which a camera above it
  // never sees: it would only widen the sun's box and blur every other shadow.
  const Vec3 up = glm::normalize(Vec3(item.model[1]));
  const Vec3 origin(item.model[3]);
  const bool facesUp = up.y > 0.9f;
  const bool sunAbove = glm::dot(frame.lightDirection, up) < 0.0f;
  const bool cameraAbove = glm::dot(frame.cameraPosition - origin, up) > 0.0f;
  return !(facesUp && sunAbove && cameraAbove);
}

Mat4 GlRenderer::FitShadow(const FrameData& frame, bool split) const {
  // Fit the sun's box around everything that casts a shadow, seen along the light.
  const Vec3 dir = frame.lightDirection;
  const Vec3 up = std::abs(dir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  const Mat4 view = glm::lookAt(Vec3(0.0f), dir, up);
  constexpr float kMax = std::numeric_limits<float>::max();
  // The still casters' box and the movers' (as moving_ tells them apart, when `split`).
  Vec3 lo[2] = {Vec3(kMax), Vec3(kMax)};
  Vec3 hi[2] = {Vec3(-kMax), Vec3(-kMax)};
  for (std::size_t k = 0; k < casters_.size(); ++k) {
    const Caster& c = casters_[k];
    const int box = split && moving_[k] ? 1 : 0;
    const Mat4 toLight = view * glm::make_mat4(c.model);
    for (int corner = 0; corner < 8; ++corner) {
      const Vec3 local((corner & 1) ? c.mesh->boundsMax.x : c.mesh->boundsMin.x,
                       (corner & 2) ? c.mesh->boundsMax.y : c.mesh->boundsMin.y,
                       (corner & 4) ? c.mesh->boundsMax.z : c.mesh->boundsMin.z);
      const Vec3 p(toLight * Vec4(local, 1.0f));
      lo[box] = glm::min(lo[box], p);
      hi[box] = glm::max(hi[box], p);
    }
  }
  const bool still = lo[0].x <= hi[0].x, movers = lo[1].x <= hi[1].x;
  if (!still && !movers) return Mat4(0.0f);
  Vec3 low = glm::min(lo[0], lo[1]), high = glm::max(hi[0], hi[1]);
  if (still && movers) {
    // A mover beyond the still casters' box (a ball in flight) widens it in steps of a quarter
    // of its size, not with every frame it goes on: the map of the still casters, drawn for
    // each new box, is then kept for most of a flight.
    const Vec3 step = glm::max((hi[0] - lo[0]) * 0.25f, Vec3(0.25f));
    low = lo[0] - step * glm::ceil(glm::max(lo[0] - lo[1], Vec3(0.0f)) / step);
    high = hi[0] + step * glm::ceil(glm::max(hi[1] - hi[0], Vec3(0.0f)) / step);
  }
  const float pad = 0.5f;
  // The view looks down -Z: near and far are the negated z range.
  return glm::ortho(low.x - pad, high.x + pad, low.y - pad, high.y + pad, -high.z - pad,
                    -low.z + pad) *
         view;
}

bool GlRenderer::Caster::SameKind(const Caster& o) const {
  return item == o.item && mesh == o.mesh && material == o.material && drawn == o.drawn;
}

bool GlRenderer::Caster::SameAs(const Caster& o) const {
  return SameKind(o) && std::memcmp(model, o.model, sizeof model) == 0 &&
         std::memcmp(bend, o.bend, sizeof bend) == 0;
}

void GlRenderer::GatherCasters(const FrameData& frame) {
  casters_.clear();
  for (std::size_t i = 0; i < frame.items.size(); ++i) {
    const DrawItem& item = frame.items[i];
    if (!CastsVisibleShadow(item, frame)) continue;
    Caster c;
    c.item = i;
    c.mesh = item.mesh;
    c.material = item.material;
    // Faint see-through meshes widen the sun's box but cast nothing.
    c.drawn = item.color.w >= 0.5f;
    c.round = item.material && item.material->shader() == "round_mesh";
    std::memcpy(c.model, glm::value_ptr(item.model), sizeof c.model);
    if (c.round) {
      const Vec4 centre = item.material->GetVector("_Center");
      const Vec4 direction = item.material->GetVector("_Direction");
      const float bend[10] = {centre.x,
                              centre.y,
                              centre.z,
                              centre.w,
                              direction.x,
                              direction.y,
                              direction.z,
                              direction.w,
                              item.material->GetFloat("_Power"),
                              item.material->GetFloat("_Offset")};
      std::memcpy(c.bend, bend, sizeof bend);
    }
    casters_.push_back(c);
  }
}

bool GlRenderer::SameCasters(const std::vector<Caster>& a, const std::vector<Caster>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (!a[k].SameKind(b[k])) return false;
  }
  return true;
}

Mat4 GlRenderer::DrawShadows(const FrameData& frame) {
  GatherCasters(frame);
  // The movers are told apart from the still casters when the map was last drawn.
  const bool known = shadowValid_ && SameCasters(casters_, baked_);
  Mat4 lightViewProj = FitShadow(frame, known);
  if (lightViewProj == Mat4(0.0f)) {
    shadowValid_ = false;
    return lightViewProj;
  }
  // The kept map of the still casters holds while the box, the set of casters and every one of
  // them not moving are as they were when it was drawn.
  bool redraw = !shadowValid_ || lightViewProj != shadowLight_ || !SameCasters(casters_, baked_);
  for (std::size_t k = 0; !redraw && k < casters_.size(); ++k) {
    redraw = !moving_[k] && !casters_[k].SameAs(baked_[k]);
  }
  bool movers = false;
  if (redraw) {
    // What moved since the frame before is taken to go on moving; the rest is still. A new set
    // of casters is all still until one of them moves.
    const bool seen = SameCasters(casters_, previous_);
    moving_.assign(casters_.size(), 0);
    for (std::size_t k = 0; k < casters_.size(); ++k) {
      moving_[k] = seen && !casters_[k].SameAs(previous_[k]) ? 1 : 0;
    }
    lightViewProj = FitShadow(frame, true);
    // Never into the map the frame before read: writing it would wait for that frame's end.
    staticMap_ = staticMap_ == sampledMap_ ? (sampledMap_ + 1) % kShadowMaps : staticMap_;
    DrawCasters(frame, lightViewProj, staticMap_, false);
    ++stillVersion_;
    heldStill_[staticMap_] = stillVersion_;
    moverTexels_[staticMap_] = {};
    shadowValid_ = true;
    shadowLight_ = lightViewProj;
    baked_ = casters_;
  }
  bool moversChanged = redraw;
  for (std::size_t k = 0; k < casters_.size(); ++k) {
    if (!moving_[k] || !casters_[k].drawn) continue;
    movers = true;
    moversChanged = moversChanged || !casters_[k].SameAs(previous_[k]);
  }
  previous_ = casters_;
  if (!movers) {
    if (!redraw) ++counting_.shadowReuses;
    sampledMap_ = staticMap_;
    return lightViewProj;
  }
  if (!moversChanged && sampledMap_ != staticMap_) {
    ++counting_.shadowReuses;
    return lightViewProj;
  }
  // The still casters' depths copied, then the movers over them, into the map that neither the
  // kept one nor the frame before's is. A map that already holds these still casters needs
  // them back only where movers were drawn over it and where they go now: a software GL copies
  // depths a texel at a time, and the whole map is many times the movers' part of it.
  unsigned target = 0;
  while (target == staticMap_ || target == sampledMap_) ++target;
  const TexelRect drawn = MoverTexels(lightViewProj);
  TexelRect copy = {0, 0, kShadowMapSize, kShadowMapSize};
  if (heldStill_[target] == stillVersion_) copy = drawn.Union(moverTexels_[target]);
  heldStill_[target] = stillVersion_;
  moverTexels_[target] = drawn;
  State(glBindFramebuffer, GL_READ_FRAMEBUFFER, shadowFbo_[staticMap_]);
  State(glBindFramebuffer, GL_DRAW_FRAMEBUFFER, shadowFbo_[target]);
  if (!copy.Empty()) {
    glBlitFramebuffer(copy.x0, copy.y0, copy.x1, copy.y1, copy.x0, copy.y0, copy.x1, copy.y1,
                      GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  }
  DrawCasters(frame, lightViewProj, target, true);
  sampledMap_ = target;
  return lightViewProj;
}

GlRenderer::TexelRect GlRenderer::TexelRect::Union(const TexelRect& o) const {
  if (Empty()) return o;
  if (o.Empty()) return *this;
  return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

GlRenderer::TexelRect GlRenderer::MoverTexels(const Mat4& lightViewProj) const {
  Vec2 lo(std::numeric_limits<float>::max());
  Vec2 hi(std::numeric_limits<float>::lowest());
  for (std::size_t k = 0; k < casters_.size(); ++k) {
    const Caster& c = casters_[k];
    if (!moving_[k] || !c.drawn) continue;
    // The rounding shader bends the world: its box says nothing of where it lands.
    if (c.round) return {0, 0, kShadowMapSize, kShadowMapSize};
    const Mat4 toMap = lightViewProj * glm::make_mat4(c.model);
    for (int corner = 0; corner < 8; ++corner) {
      const Vec4 p = toMap * Vec4((corner & 1) ? c.mesh->boundsMax.x : c.mesh->boundsMin.x,
                                  (corner & 2) ? c.mesh->boundsMax.y : c.mesh->boundsMin.y,
                                  (corner & 4) ? c.mesh->boundsMax.z : c.mesh->boundsMin.z, 1.0f);
      lo = glm::min(lo, Vec2(p));
      hi = glm::max(hi, Vec2(p));
    }
  }
  if (lo.x > hi.x) return {};
  // The sun's view is parallel (w is 1); a texel of margin round the covered ones.
  const auto texel = [](float ndc, float margin) {
    const float t = (ndc * 0.5f + 0.5f) * static_cast<float>(kShadowMapSize) + margin;
    return static_cast<int>(std::clamp(t, 0.0f, static_cast<float>(kShadowMapSize)));
  };
  return {texel(lo.x, -2.0f), texel(lo.y, -2.0f), texel(hi.x, 3.0f), texel(hi.y, 3.0f)};
}

void GlRenderer::DrawCasters(const FrameData& frame, const Mat4& lightViewProj, unsigned map,
                             bool moving) {
  order_.clear();
  // Texels of the map per world unit, across the sun's view.
  const float texels =
      0.5f * kShadowMapSize *
      std::max(glm::length(Vec3(lightViewProj[0][0], lightViewProj[1][0], lightViewProj[2][0])),
               glm::length(Vec3(lightViewProj[0][1], lightViewProj[1][1], lightViewProj[2][1])));
  for (std::size_t k = 0; k < casters_.size(); ++k) {
    const Caster& c = casters_[k];
    if (!c.drawn || (moving_[k] != 0) != moving) continue;
    order_.push_back(
        KeyOf(frame.items[c.item], c.round ? 1 : 0, c.item, lightViewProj, texels, true));
  }
  std::sort(order_.begin(), order_.end());
  State(glBindFramebuffer, GL_FRAMEBUFFER, shadowFbo_[map]);
  State(glViewport, 0, 0, kShadowMapSize, kShadowMapSize);
  State(glEnable, GL_DEPTH_TEST);
  State(glDepthFunc, GL_LESS);
  State(glDepthMask, GL_TRUE);
  // The movers go over the still casters' copied depths.
  if (!moving) State(glClear, GL_DEPTH_BUFFER_BIT);
  if (order_.empty()) return;
  FillInstances(frame, false);
  counting_.shadowCasters += order_.size();
  State(glDisable, GL_CULL_FACE);  // thin planes and open shapes cast from both sides
  State(glDisable, GL_BLEND);
  for (std::size_t begin = 0; begin < order_.size();) {
    const std::size_t end = GroupEnd(begin);
    const Keyed& first = order_[begin];
    const DrawItem& item = frame.items[first.index];
    const MeshProgram& p = shadowPrograms_[first.variant];
    if (begin == 0 || order_[begin - 1].variant != first.variant) {
      State(glUseProgram, p.id);
      Upload(64, glUniformMatrix4fv, p.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
    }
    if (first.variant == 1) SetMaterialParams(p, item.material);
    DrawGroup(first.mesh, begin, end);
    begin = end;
  }
  State(glBindVertexArray, 0);
}

}  // namespace engine
