/*
 * Folds angles in degrees with std::fmod, whose result keeps the sign of its first argument.
 */
#include "services/utils/math_utils.h"

#include <cmath>

namespace Template::Scripts::Utils {

float MathUtils::WrapAngle(float angle) {
  const float a = std::fmod(angle, 360.0f);
  // 270 becomes -90 and 540 becomes 180, but -270 stays -270.
  return a > 180.0f ? a - 360.0f : a;
}

float MathUtils::UnwrapAngle(float angle) {
  if (angle >= 0.0f) return angle;
  // -90 gives 270, and -360 gives 360 rather than 0.
  return 360.0f - std::fmod(-angle, 360.0f);
}

}  // namespace Template::Scripts::Utils
