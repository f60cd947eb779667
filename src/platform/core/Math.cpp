/*
 * Builds rotations as quaternions from an axis and angle, from Euler angles or from a direction,
 * and combines and applies them. Angles go in and come out in degrees; radians stay inside.
 * EulerAngles undoes the order of turns that Euler fixes, so the two must change together.
 */
#include "platform/core/Math.h"

#include <numbers>

namespace Pelmora::Platform {
namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

float WrapDegrees(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360.0f;
  // A tiny negative such as -1e-9 becomes exactly 360 in the addition above; this makes it 0.
  if (a >= 360.0f) a -= 360.0f;
  return a;
}
}  // namespace

Vector3 Vector3::Normalized() const {
  const float m = Magnitude();
  // Too short to give a direction; LookRotation tests for this zero vector.
  if (m < 1e-8f) return {};
  return {x / m, y / m, z / m};
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  const Vector3 n = axis.Normalized();
  // A quaternion holds the half angle: 90 degrees about y gives (0, 0.707, 0, 0.707).
  const float half = degrees * kDegToRad * 0.5f;
  const float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  return AngleAxis(yDeg, {0, 1, 0}) * AngleAxis(xDeg, {1, 0, 0}) * AngleAxis(zDeg, {0, 0, 1});
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.Normalized();
  if (f.SqrMagnitude() == 0) return {};
  Vector3 r = Cross(up, f);
  // With `up` along the view there is no sideways axis, so z stands in for it, or x if the view
  // lies along z too.
  if (r.SqrMagnitude() < 1e-12f)
    r = Cross({0, 0, 1}, f).SqrMagnitude() > 1e-12f ? Cross({0, 0, 1}, f) : Vector3{1, 0, 0};
  r = r.Normalized();
  const Vector3 u = Cross(f, r);
  // Columns r, u, f form the rotation matrix.
  const float m00 = r.x, m01 = u.x, m02 = f.x;
  const float m10 = r.y, m11 = u.y, m12 = f.y;
  const float m20 = r.z, m21 = u.z, m22 = f.z;
  Quaternion q;
  // The trace is 4w² - 1, so s below is 4w; identity gives 3, s = 4 and w = 1. If it is not
  // positive, the largest diagonal entry picks the largest of x, y and z, which keeps the divisor
  // away from zero.
  const float trace = m00 + m11 + m22;
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q;
}

Vector3 Quaternion::EulerAngles() const {
  // Inverse of Euler(): q = Ry * Rx * Rz.
  const float sinX = 2 * (w * x - y * z);
  float ax;
  float ay;
  float az;
  // Looking straight up or down, y and z turn about the same axis, so y takes the whole turn:
  // Euler(90, 30, 10) reads back as (90, 20, 0). This also keeps a sine rounded past 1 out of
  // asin.
  if (std::fabs(sinX) >= 0.99999f) {
    ax = std::copysign(90.0f, sinX);
    ay = std::atan2(2 * (w * y - x * z), 1 - 2 * (y * y + z * z)) * kRadToDeg;
    az = 0;
  } else {
    ax = std::asin(sinX) * kRadToDeg;
    ay = std::atan2(2 * (w * y + x * z), 1 - 2 * (x * x + y * y)) * kRadToDeg;
    az = std::atan2(2 * (w * z + x * y), 1 - 2 * (x * x + z * z)) * kRadToDeg;
  }
  return {WrapDegrees(ax), WrapDegrees(ay), WrapDegrees(az)};
}

// The right factor turns first, so the order of the operands matters.
Quaternion operator*(const Quaternion& a, const Quaternion& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Needs a unit quaternion. For 90 degrees about y and v = (0, 0, 1), t is (1.414, 0, 0) and the
// sum is (1, 0, 0).
Vector3 operator*(const Quaternion& q, Vector3 v) {
  const Vector3 u{q.x, q.y, q.z};
  const Vector3 t = 2.0f * Cross(u, v);
  return v + q.w * t + Cross(u, t);
}

}  // namespace Pelmora::Platform
