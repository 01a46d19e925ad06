#pragma once

namespace Template::Scripts::Utils {

class MathUtils {
 public:
  MathUtils() = delete;
  // Folds degrees into (-360, 180]; the remainder keeps the sign of the angle.
  static float WrapAngle(float angle);
  // Negative angles into (0, 360]; non-negative ones unchanged.
  static float UnwrapAngle(float angle);
};

}  // namespace Template::Scripts::Utils
