/*
 * Converts between Euler degrees and quaternions, and builds the rotation that looks along a given
 * direction.
 */
#include "engine/core/math.h"

#include <cmath>

namespace engine {

Quat Euler(const Vec3& degrees) {
  const Vec3 r = degrees * kDeg2Rad;
  const Quat qx = glm::angleAxis(r.x, Vec3(1, 0, 0));
  const Quat qy = glm::angleAxis(r.y, Vec3(0, 1, 0));
  const Quat qz = glm::angleAxis(r.z, Vec3(0, 0, 1));
  return qy * qx * qz;
}

Vec3 EulerAngles(const Quat& qIn) {
  const Quat q = glm::normalize(qIn);
  // Inverse of the Y·X·Z composition above.
  const float sinX = 2.0f * (q.w * q.x - q.y * q.z);
  float x;
  float y;
  float z;
  // Near straight up or down, yaw and roll turn about the same axis, so roll is set to 0 and yaw
  // takes the whole turn. The limit is reached at a pitch of about 89.2 degrees.
  if (std::fabs(sinX) >= 0.9999f) {
    x = std::copysign(glm::half_pi<float>(), sinX);
    y = std::atan2(-2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
    z = 0.0f;
  } else {
    x = std::asin(sinX);
    y = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    z = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
  }
  // Brings angles into 0 to 360, so a pitch of -90 comes back as 270.
  auto wrap = [](float rad) {
    float d = rad * kRad2Deg;
    while (d < 0.0f) d += 360.0f;
    while (d >= 360.0f) d -= 360.0f;
    return d;
  };
  return Vec3(wrap(x), wrap(y), wrap(z));
}

Quat LookRotation(const Vec3& forwardIn, const Vec3& upIn) {
  const float len = glm::length(forwardIn);
  if (len < 1e-6f) return IdentityQuat();
  const Vec3 f = forwardIn / len;
  // With up = Y and forward = Z this gives +X. The operand order matters: swapped, the result
  // would be rolled upside down.
  Vec3 r = glm::cross(upIn, f);
  if (glm::length(r) < 1e-6f) {
    // Looking straight along `up`: any right axis perpendicular to forward will do.
    r = glm::cross(std::fabs(f.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 0, 1), f);
  }
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);
  return glm::normalize(glm::quat_cast(m));
}

}  // namespace engine
