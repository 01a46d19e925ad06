/*
 * Checks that engine vectors and quaternions convert implicitly to their serializable forms and
 * back with unchanged components, and that ToString prints them as a short bracketed list.
 */
#include <gtest/gtest.h>

#include "savable/serializable_utils.h"

using Template::Scripts::Utils::SerializableUtils;

TEST(SerializableUtils, VectorConvertsBothWaysExactly) {
  const engine::Vec3 v(1.0f, 2.0f, 3.0f);
  const SerializableUtils::SerializableVector3 s = v;
  EXPECT_EQ(s, SerializableUtils::SerializableVector3(1.0f, 2.0f, 3.0f));
  const engine::Vec3 back = s;
  EXPECT_EQ(back, v);
  EXPECT_EQ(s.ToString(), "[1, 2, 3]");
  EXPECT_EQ(SerializableUtils::SerializableVector3(0.1f, -2.5f, 1e-5f).ToString(),
            "[0.1, -2.5, 1e-05]");
}

TEST(SerializableUtils, QuaternionIsNotNormalisedEitherWay) {
  engine::Quat q;
  // Far from unit length on purpose: a conversion that normalised would change these four numbers,
  // and a unit quaternion would hide it.
  q.x = 2.0f;
  q.y = -3.0f;
  q.z = 0.5f;
  q.w = 10.0f;
  const SerializableUtils::SerializableQuaternion s = q;
  EXPECT_EQ(s, SerializableUtils::SerializableQuaternion(2.0f, -3.0f, 0.5f, 10.0f));
  const engine::Quat back = s;
  EXPECT_EQ(back.x, 2.0f);
  EXPECT_EQ(back.y, -3.0f);
  EXPECT_EQ(back.z, 0.5f);
  EXPECT_EQ(back.w, 10.0f);
  EXPECT_EQ(s.ToString(), "[2, -3, 0.5, 10]");
}
