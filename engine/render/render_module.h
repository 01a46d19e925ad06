#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"

namespace engine {

// One mesh to draw this frame. Pointers are valid only during IRenderBackend::RenderFrame.
struct DrawItem {
  Mat4 model{1.0f};
  const Mesh* mesh = nullptr;
  const Material* material = nullptr;  // null: plain white
  Color color{1.0f};                   // material colour times the renderer's tint
  bool castShadows = true;
  bool receiveShadows = true;
};

// Everything a backend needs to draw a frame of the active scene.
struct FrameData {
  Scene* scene = nullptr;
  const Camera* camera = nullptr;  // null: no main camera, only the UI and a plain sky
  Mat4 view{1.0f};
  Mat4 projection{1.0f};
  Vec3 cameraPosition{0.0f};
  Vec3 lightDirection{0.3f, -0.8f, 0.5f};  // unit, the way light travels
  Color lightColor{1.0f};
  float lightIntensity = 0.0f;  // 0: no light in the scene
  bool shadows = false;
  float shadowStrength = 0.0f;
  std::vector<DrawItem> items;
};

// Draws frames; the GL renderer is one, the null renderer another.
class IRenderBackend {
 public:
  virtual ~IRenderBackend() = default;
  virtual void RenderFrame(const FrameData& frame) = 0;
};

// Draws nothing; keeps count, so headless runs still go through the whole gathering path.
class NullRenderer final : public IRenderBackend {
 public:
  void RenderFrame(const FrameData& frame) override {
    ++frames_;
    lastItemCount_ = frame.items.size();
  }
  std::uint64_t frames() const { return frames_; }
  std::size_t lastItemCount() const { return lastItemCount_; }

 private:
  std::uint64_t frames_ = 0;
  std::size_t lastItemCount_ = 0;
};

struct RenderStats {
  std::uint64_t frames = 0;
  double cpuSeconds = 0.0;   // thread CPU time spent inside Render(), backend included
  double wallSeconds = 0.0;  // wall time spent inside Render()
};

// The render phase of the frame loop: gathers the scene's camera, light and renderers into a
// reused FrameData (no allocation once warm) and hands it to the backend.
class RenderModule final : public EngineModule {
 public:
  explicit RenderModule(Engine& engine) : engine_(engine) { frame_.items.reserve(256); }

  // The backend must outlive its use; null goes back to the built-in null renderer.
  void SetBackend(IRenderBackend* backend) { backend_ = backend ? backend : &null_; }
  IRenderBackend& backend() const { return *backend_; }
  const NullRenderer& nullRenderer() const { return null_; }

  void Render() override;
  // Fills `frame` from the active scene without drawing.
  void Gather(FrameData& frame) const;

  const RenderStats& stats() const { return stats_; }
  void ResetStats() { stats_ = {}; }

 private:
  Engine& engine_;
  NullRenderer null_;
  IRenderBackend* backend_ = &null_;
  FrameData frame_;
  RenderStats stats_;
};

}  // namespace engine
