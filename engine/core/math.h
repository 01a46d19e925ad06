#pragma once

#define GLM_FORCE_XYZW_ONLY
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// Colours are linear RGBA in 0..1.
using Color = glm::vec4;

// Y is up and +Z is forward, as game content is authored. Euler angles are in degrees and apply
// about Z, then X, then Y, so a yaw stays a yaw whatever the pitch.
Quat Euler(const Vec3& degrees);
inline Quat Euler(float x, float y, float z) {
  return Euler(Vec3(x, y, z));
}
Vec3 EulerAngles(const Quat& q);

inline Quat IdentityQuat() {
  return Quat(1.0f, 0.0f, 0.0f, 0.0f);
}

// A rotation whose forward (+Z) looks along `forward` with `up` as close to up as possible.
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));

// A half-line for queries: physics rays, a camera's ray through a screen point.
struct Ray {
  Vec3 origin{0.0f};
  Vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
  Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

inline constexpr float kDeg2Rad = 0.017453292519943295f;
inline constexpr float kRad2Deg = 57.29577951308232f;

}  // namespace engine
