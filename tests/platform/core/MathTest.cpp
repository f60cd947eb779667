/*
 * Checks rotations by what they do to directions, with tolerances for float rounding: forward is
 * +z, right is +x, and angles are in degrees.
 */
#include <gtest/gtest.h>

#include "platform/core/Math.h"

namespace Pelmora::Platform {
namespace {

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Math, EulerAnglesRoundTrip) {
  for (Vector3 angles : {Vector3{0, 0, 0}, Vector3{10, 20, 30}, Vector3{350, 180, 5}, Vector3{0, 270, 0}}) {
    const Vector3 back = Quaternion::Euler(angles).EulerAngles();
    const Quaternion a = Quaternion::Euler(angles), b = Quaternion::Euler(back);
    // Different angles can describe one rotation, so the quaternions are compared instead. A
    // quaternion and its negative also turn alike, which is why the absolute dot product must be
    // 1.
    EXPECT_NEAR(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0f, 1e-5f);
  }
}

TEST(Math, LookRotationPointsTheForwardAxis) {
  for (Vector3 dir : {Vector3{0, 0, 1}, Vector3{0, 0, -1}, Vector3{1, 0.5f, -2}, Vector3{-3, 0, 0.1f}})
    ExpectNear(Quaternion::LookRotation(dir) * Vector3{0, 0, 1}, dir.Normalized());
}

TEST(Math, YawOfNinetyDegreesTurnsForwardToRight) {
  ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3{0, 0, 1}, {1, 0, 0});
  EXPECT_NEAR(Quaternion::LookRotation({0, 0, -1}).EulerAngles().y, 180, 1e-3);
}

}  // namespace
}  // namespace Pelmora::Platform
