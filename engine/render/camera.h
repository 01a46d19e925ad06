#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"

namespace engine {

enum class CameraClearFlags : std::uint8_t { Skybox, SolidColor };
template <>
struct EnumNames<CameraClearFlags> {
  static constexpr const char* kTypeName = "CameraClearFlags";
  static constexpr const char* kNames[] = {"Skybox", "SolidColor"};
};

// A perspective camera looking along its node's forward (+Z). The sky is a vertical gradient
// from the horizon colour to the top colour, with the ground colour below the horizon.
class Camera final : public Component {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  // Among several main cameras the one with the highest depth draws.
  float depth = 0.0f;
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
  Color skyTopColor{0.29f, 0.60f, 0.98f, 1.0f};
  Color skyHorizonColor{0.80f, 0.92f, 1.0f, 1.0f};
  Color groundColor{0.56f, 0.80f, 0.52f, 1.0f};

  // The enabled camera on an active object tagged "MainCamera" (highest depth first), or null.
  static Camera* main();

  float aspect() const;
  // World to view space in the renderer's right-handed convention (looking down -Z).
  Mat4 viewMatrix() const;
  Mat4 projectionMatrix() const;
  Mat4 viewProjectionMatrix() const { return projectionMatrix() * viewMatrix(); }

  // A ray from the near plane through a screen point (pixels, origin bottom-left; z unused).
  Ray ScreenPointToRay(const Vec3& screenPoint) const;
  Ray ScreenPointToRay(const Vec2& screenPoint) const {
    return ScreenPointToRay(Vec3(screenPoint, 0.0f));
  }
  // Pixels with the origin bottom-left; z is the distance along the camera's forward.
  Vec3 WorldToScreenPoint(const Vec3& world) const;

  // WorldToScreenPoint for many points: the camera's matrices and the screen size read once,
  // the same arithmetic per point.
  class ScreenProjection {
   public:
    explicit ScreenProjection(const Camera& camera);
    Vec3 operator()(const Vec3& world) const;

   private:
    Mat4 viewProjection_;
    Vec3 eye_;
    Vec3 forward_;
    Vec2 screen_;
  };
};

}  // namespace engine
