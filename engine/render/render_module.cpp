/*
 * Turns the active scene into a flat list of draw items plus one light and one camera, then passes
 * it to the backend and adds up the time both steps took. The node tree is walked depth first, and
 * the same FrameData is refilled each frame.
 */
#include "engine/render/render_module.h"

#include <chrono>
#include <ctime>

namespace engine {

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// An inactive object ends the walk for its whole subtree. The light is passed by reference through
// the recursion, so the first enabled one met depth first wins and later ones are ignored.
void GatherNode(const Node& n, FrameData& frame, const Light*& light) {
  const SceneObject& o = n.sceneObject();
  if (!o.activeInHierarchy()) return;
  bool modelReady = false;
  Mat4 model(1.0f);
  for (const auto& c : o.components()) {
    if (!c->enabled()) continue;
    if (auto* r = dynamic_cast<const MeshRenderer*>(c.get())) {
      // The world matrix is fetched at most once per object, and not at all for objects without an
      // enabled renderer.
      if (!modelReady) {
        model = n.localToWorldMatrix();
        modelReady = true;
      }
      DrawItem item;
      item.model = model;
      item.mesh = &r->meshData();
      item.material = r->material.get();
      item.color = (r->material ? r->material->color() : Color(1.0f)) * r->color;
      item.castShadows = r->castShadows;
      item.receiveShadows = r->receiveShadows;
      frame.items.push_back(item);
    } else if (auto* l = dynamic_cast<const Light*>(c.get())) {
      if (!light) light = l;
    }
  }
  for (const Node* child : n.children()) GatherNode(*child, frame, light);
}

}  // namespace

void RenderModule::Gather(FrameData& frame) const {
  frame.items.clear();
  frame.scene = engine_.activeScene();
  // The view, projection and light direction are not reset and may hold an earlier frame's values,
  // so readers must check camera and lightIntensity first.
  frame.camera = nullptr;
  frame.lightIntensity = 0.0f;
  frame.shadows = false;
  if (!frame.scene) return;
  const Light* light = nullptr;
  for (const Node* root : frame.scene->roots()) GatherNode(*root, frame, light);
  if (light) {
    frame.lightDirection = glm::normalize(light->node().forward());
    frame.lightColor = light->color;
    frame.lightIntensity = light->intensity;
    frame.shadows = light->shadows;
    frame.shadowStrength = light->shadowStrength;
  }
  if (const Camera* cam = Camera::main()) {
    frame.camera = cam;
    frame.view = cam->viewMatrix();
    frame.projection = cam->projectionMatrix();
    frame.cameraPosition = cam->node().position();
  }
}

void RenderModule::Render() {
  const double cpu0 = ThreadCpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  Gather(frame_);
  backend_->RenderFrame(frame_);
  stats_.cpuSeconds += ThreadCpuSeconds() - cpu0;
  stats_.wallSeconds +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  ++stats_.frames;
}

}  // namespace engine
