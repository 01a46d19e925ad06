#include "engine/render/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/engine.h"

namespace engine {

namespace {

Vec2 ScreenSize() {
  const Engine& e = Engine::Current();
  return Vec2(static_cast<float>(std::max(e.screenWidth(), 1)),
              static_cast<float>(std::max(e.screenHeight(), 1)));
}

}  // namespace

Camera* Camera::main() {
  // Asked every frame by the renderer and by game scripts: the scene's cameras are found again
  // only when its structure changed.
  thread_local SceneQuery<Camera> cameras;
  Camera* best = nullptr;
  for (Camera* cam : cameras.Active(Engine::Current().activeScene())) {
    if (cam->sceneObject().CompareTag("MainCamera") && cam->enabled() &&
        (!best || cam->depth > best->depth)) {
      best = cam;
    }
  }
  return best;
}

float Camera::aspect() const {
  const Vec2 s = ScreenSize();
  return s.x / s.y;
}

Mat4 Camera::viewMatrix() const {
  const Node& n = node();
  // Scale is ignored: a camera's picture does not stretch with its node.
  Mat4 world = glm::mat4_cast(n.rotation());
  world[3] = Vec4(n.position(), 1.0f);
  // Content is authored with +Z forward; the GL convention looks down -Z.
  return glm::scale(Mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(world);
}

Mat4 Camera::projectionMatrix() const {
  return glm::perspective(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

Ray Camera::ScreenPointToRay(const Vec3& screenPoint) const {
  const Vec2 s = ScreenSize();
  const Vec2 ndc(2.0f * screenPoint.x / s.x - 1.0f, 2.0f * screenPoint.y / s.y - 1.0f);
  const Mat4 inv = glm::inverse(viewProjectionMatrix());
  Vec4 nearPoint = inv * Vec4(ndc, -1.0f, 1.0f);
  Vec4 farPoint = inv * Vec4(ndc, 1.0f, 1.0f);
  nearPoint /= nearPoint.w;
  farPoint /= farPoint.w;
  Ray ray;
  ray.origin = Vec3(nearPoint);
  ray.direction = glm::normalize(Vec3(farPoint) - Vec3(nearPoint));
  return ray;
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
  return ScreenProjection(*this)(world);
}

Camera::ScreenProjection::ScreenProjection(const Camera& camera)
    : viewProjection_(camera.viewProjectionMatrix()),
      eye_(camera.node().position()),
      forward_(camera.node().forward()),
      screen_(ScreenSize()) {}

Vec3 Camera::ScreenProjection::operator()(const Vec3& world) const {
  const Vec4 clip = viewProjection_ * Vec4(world, 1.0f);
  const float w = clip.w != 0.0f ? clip.w : 1e-6f;
  const Vec2 ndc = Vec2(clip) / w;
  const float z = glm::dot(world - eye_, forward_);
  return Vec3((ndc.x + 1.0f) * 0.5f * screen_.x, (ndc.y + 1.0f) * 0.5f * screen_.y, z);
}

}  // namespace engine
