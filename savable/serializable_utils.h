#pragma once

#include <string>

#include "engine/core/math.h"

namespace Template::Scripts::Utils {

// Plain records of the engine's vector and rotation for serialisers that cannot store engine
// types. Conversions copy component by component; a rotation is never normalised.
struct SerializableUtils {
  struct SerializableVector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    SerializableVector3() = default;
    SerializableVector3(float rX, float rY, float rZ) : x(rX), y(rY), z(rZ) {}
    SerializableVector3(const engine::Vec3& v) : x(v.x), y(v.y), z(v.z) {}  // NOLINT: implicit
    operator engine::Vec3() const { return engine::Vec3(x, y, z); }         // NOLINT: implicit

    // "[x, y, z]", each the shortest text that reads back as the same float.
    std::string ToString() const;
    bool operator==(const SerializableVector3&) const = default;
  };

  struct SerializableQuaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;

    SerializableQuaternion() = default;
    SerializableQuaternion(float rX, float rY, float rZ, float rW) : x(rX), y(rY), z(rZ), w(rW) {}
    SerializableQuaternion(const engine::Quat& q) : x(q.x), y(q.y), z(q.z), w(q.w) {}  // NOLINT
    operator engine::Quat() const {  // NOLINT: implicit
      engine::Quat q;
      q.x = x;
      q.y = y;
      q.z = z;
      q.w = w;
      return q;
    }

    std::string ToString() const;
    bool operator==(const SerializableQuaternion&) const = default;
  };
};

}  // namespace Template::Scripts::Utils
