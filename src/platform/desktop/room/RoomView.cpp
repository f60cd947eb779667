#include "platform/desktop/room/RoomView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>

namespace Pelmora::Platform::Desktop {
namespace {

struct Colour {
  float r = 0, g = 0, b = 0;  // 0..255
};

constexpr Colour kWallColour{232, 228, 220};
constexpr Colour kSkirtingColour{247, 245, 240};
constexpr Colour kFloorColour{128, 112, 96};
constexpr Colour kCeilingColour{212, 210, 205};
constexpr Colour kNothingColour{170, 170, 175};
constexpr Colour kFabricColour{92, 108, 124};
constexpr Colour kCushionColour{104, 121, 138};
constexpr Colour kWoodColour{88, 62, 44};
constexpr float kSkirtingHeight = 0.08f;  // metres
// The shade under and around the furniture on the floor: how dark, and how far out it fades.
constexpr float kFloorShadeStrength = 0.55f;
constexpr float kFloorShadeReach = 0.14f;
constexpr float kNear = 0.01f;  // metres in front of the camera

// The shadow a picture casts, in metres: light from above and a little to the left.
constexpr float kShadowRight = 0.012f;
constexpr float kShadowDown = 0.03f;
constexpr float kShadowSoftness = 0.035f;
constexpr float kShadowStrength = 0.45f;

[[gnu::always_inline]] inline std::uint32_t Pack(float r, float g, float b) {
  auto channel = [](float v) { return static_cast<std::uint32_t>(std::min(255, static_cast<int>(v + 0.5f))); };
  return 0xff000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

[[gnu::always_inline]] inline Colour Unpack(std::uint32_t p) {
  return {static_cast<float>(p >> 16 & 0xff), static_cast<float>(p >> 8 & 0xff), static_cast<float>(p & 0xff)};
}

// Two 8-bit channels at a time: a and b weighed by 256 - w and w.
[[gnu::always_inline]] inline std::uint32_t Mix(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t rb = (((a & 0xff00ff) * (256 - w) + (b & 0xff00ff) * w) >> 8) & 0xff00ff;
  const std::uint32_t ag = (((a >> 8) & 0xff00ff) * (256 - w) + ((b >> 8) & 0xff00ff) * w) & 0xff00ff00;
  return rb | ag;
}

[[gnu::always_inline]] inline std::uint32_t Texel(const std::uint8_t* rgba) {
  std::uint32_t p;
  std::memcpy(&p, rgba, 4);
  return p;
}

// Bilinear between texel centres, clamped at the edges; u and v run 0..1 over the texture.
// Gives 0xAARRGGBB, not premultiplied.
[[gnu::always_inline]] inline std::uint32_t Sample(const Texture& texture, float u, float v) {
  // Texel positions in 1/256ths, so the weights are whole numbers.
  const int x = static_cast<int>((u * static_cast<float>(texture.width) - 0.5f) * 256.0f + 65536.0f) - 65536;
  const int y = static_cast<int>((v * static_cast<float>(texture.height) - 0.5f) * 256.0f + 65536.0f) - 65536;
  const int maxX = texture.width - 1, maxY = texture.height - 1;
  const int x0 = std::clamp(x >> 8, 0, maxX), x1 = std::clamp((x >> 8) + 1, 0, maxX);
  const int y0 = std::clamp(y >> 8, 0, maxY), y1 = std::clamp((y >> 8) + 1, 0, maxY);
  const std::uint32_t fx = static_cast<std::uint32_t>(x & 0xff), fy = static_cast<std::uint32_t>(y & 0xff);
  const std::uint8_t* base = texture.rgba.data();
  const std::size_t row0 = static_cast<std::size_t>(y0) * texture.width,
                    row1 = static_cast<std::size_t>(y1) * texture.width;
  const std::uint32_t top = Mix(Texel(base + (row0 + x0) * 4), Texel(base + (row0 + x1) * 4), fx);
  const std::uint32_t bottom = Mix(Texel(base + (row1 + x0) * 4), Texel(base + (row1 + x1) * 4), fx);
  const std::uint32_t abgr = Mix(top, bottom, fy);
  // Texture bytes are R, G, B, A: swap red and blue into place.
  return (abgr & 0xff00ff00u) | (abgr >> 16 & 0xff) | (abgr & 0xff) << 16;
}

[[gnu::always_inline]] inline std::uint32_t Over(std::uint32_t top, std::uint32_t below) {
  const std::uint32_t alpha = top >> 24;
  if (alpha == 255) return top;
  return Mix(below, top, alpha + (alpha >> 7)) | 0xff000000u;
}

bool Usable(const std::shared_ptr<const Texture>& t) {
  return t && t->width > 0 && t->height > 0 &&
         t->rgba.size() >= static_cast<std::size_t>(t->width) * static_cast<std::size_t>(t->height) * 4;
}

// `value` rounded into [lo, hi] before it becomes an int: a picture corner far outside the view
// (a huge size, a near-parallel wall) projects to values no int holds, or to none at all.
int ToIntWithin(double value, int lo, int hi) {
  if (std::isnan(value)) return lo;
  return static_cast<int>(std::clamp(value, static_cast<double>(lo), static_cast<double>(hi)));
}

// A value linear in a pixel's column and row.
struct Linear {
  double base = 0, perColumn = 0, perRow = 0;
  double At(int column, int row) const { return base + perColumn * column + perRow * row; }
  Linear operator-(const Linear& o) const { return {base - o.base, perColumn - o.perColumn, perRow - o.perRow}; }
  Linear operator*(double s) const { return {base * s, perColumn * s, perRow * s}; }
};

// The columns of one row, both ends included.
struct Interval {
  int lo = 0, hi = -1;
  bool Empty() const { return lo > hi; }
  // Keeps the columns where `value` is not negative.
  void Keep(const Linear& value, int row) {
    if (Empty()) return;
    const double b = value.base + value.perRow * row, m = value.perColumn;
    if (m == 0) {
      if (b < 0) hi = lo - 1;
      return;
    }
    const double root = -b / m;
    if (std::isnan(root)) {
      hi = lo - 1;
      return;
    }
    if (m > 0)
      lo = std::max(lo, ToIntWithin(std::ceil(root), lo - 1, hi + 1));
    else
      hi = std::min(hi, ToIntWithin(std::floor(root), lo - 1, hi + 1));
  }
};

// The camera's rays: through the centre of pixel (column, row) runs d = d0 + dc column + dr row,
// whose component along the view axis is 1, so the distance along d is the view depth.
struct Rays {
  Rays(const SceneSnapshot& s, int width, int height) {
    const PinholeCamera camera{
        s.camera, s.verticalFieldOfView, {static_cast<float>(width), static_cast<float>(height)}};
    const float f = camera.Focal();
    origin = s.camera.position;
    const Vector3 right = s.camera.rotation * Vector3{1 / f, 0, 0};
    const Vector3 up = s.camera.rotation * Vector3{0, 1 / f, 0};
    d0 = s.camera.rotation * Vector3{0, 0, 1} + right * (0.5f - static_cast<float>(width) * 0.5f) +
         up * (static_cast<float>(height) * 0.5f - 0.5f);
    dc = right;
    dr = up * -1;
    pinhole = camera;
  }
  Linear Along(Vector3 g) const { return {Dot(d0, g), Dot(dc, g), Dot(dr, g)}; }
  Vector3 origin, d0, dc, dr;
  PinholeCamera pinhole;
};

// Where the rays meet a plane through `point` with normal `normal`, in two coordinates given by
// the dual axes g1, g2 (a point p of the plane has coordinates Dot(p - point, g)). Along a ray
// the coordinate is M / Q, and Q is one over the view depth, all three linear in the pixel.
struct PlaneMap {
  bool valid = false;
  Linear q, m1, m2;
  bool affine = false;  // Q the same at every pixel: the plane is seen square on
  int width = 0;

  PlaneMap(const Rays& rays, Vector3 point, Vector3 normal, Vector3 g1, Vector3 g2, int width, int height) {
    const Vector3 toPoint = point - rays.origin;
    const double distance = Dot(toPoint, normal);
    if (std::fabs(distance) < 1e-7) return;  // the camera is in the plane: it sees it edge on
    this->width = width;
    q = rays.Along(normal) * (1 / distance);
    m1 = rays.Along(g1) - q * Dot(toPoint, g1);
    m2 = rays.Along(g2) - q * Dot(toPoint, g2);
    valid = true;
    const double spread = std::fabs(q.perColumn) * width + std::fabs(q.perRow) * height;
    affine = spread <= 1e-7 * std::fabs(q.At(width / 2, height / 2));
  }

  // The columns of `row` in front of the camera whose coordinates lie within the bounds.
  Interval Span(int row, int width, double lo1, double hi1, double lo2, double hi2) const {
    Interval in{0, width - 1};
    if (!valid) return {};
    in.Keep(q - Linear{1e-6, 0, 0}, row);
    in.Keep(Linear{1 / kNear, 0, 0} - q, row);
    in.Keep(m1 - q * lo1, row);
    in.Keep(q * hi1 - m1, row);
    in.Keep(m2 - q * lo2, row);
    in.Keep(q * hi2 - m2, row);
    return in;
  }

  // The share of the pixel at (column, row) whose points have both coordinates within 0..1, from
  // 4 x 4 points spread over it.
  float Coverage(int column, int row) const {
    int inside = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        const double x = column + (i - 1.5) / 4, y = row + (j - 1.5) / 4;
        const double qq = q.base + q.perColumn * x + q.perRow * y;
        if (qq <= 0) continue;
        const double s1 = (m1.base + m1.perColumn * x + m1.perRow * y) / qq;
        const double s2 = (m2.base + m2.perColumn * x + m2.perRow * y) / qq;
        inside += s1 >= 0 && s1 <= 1 && s2 >= 0 && s2 <= 1;
      }
    return inside / 16.0f;
  }

  // Calls shade(column, s1, s2) for each column of `in` in `row`. Each column's values come from
  // the first one's, not from the one before it, so no error builds up along a row.
  template <class Shade>
  [[gnu::always_inline]] void Walk(int row, Interval in, Shade&& shade) const {
    if (in.Empty()) return;
    const int count = in.hi - in.lo + 1;
    if (affine) {
      const double inverse = 1 / q.At(in.lo, row);
      const float s1 = static_cast<float>(m1.At(in.lo, row) * inverse),
                  s2 = static_cast<float>(m2.At(in.lo, row) * inverse);
      const float d1 = static_cast<float>(m1.perColumn * inverse), d2 = static_cast<float>(m2.perColumn * inverse);
      for (int i = 0; i < count; ++i)
        shade(in.lo + i, s1 + d1 * static_cast<float>(i), s2 + d2 * static_cast<float>(i));
      return;
    }
    const float q0 = static_cast<float>(q.At(in.lo, row)), n10 = static_cast<float>(m1.At(in.lo, row)),
                n20 = static_cast<float>(m2.At(in.lo, row));
    const float dq = static_cast<float>(q.perColumn), d1 = static_cast<float>(m1.perColumn),
                d2 = static_cast<float>(m2.perColumn);
    for (int i = 0; i < count; ++i) {
      const float f = static_cast<float>(i);
      const float inverse = 1 / (q0 + dq * f);
      shade(in.lo + i, (n10 + d1 * f) * inverse, (n20 + d2 * f) * inverse);
    }
  }
};

struct PlaneView {
  const RoomPlane* plane;
  PlaneMap map;
  enum class Kind { Wall, Floor, Ceiling, Furniture } kind;
  Vector2 light;  // where the wall is brightest, in its own coordinates
  const WallPhoto* photo = nullptr;
  const Texture* photoTexture = nullptr;  // the photo at about its size on screen
  float photoHeight = 0;
  Colour face{};  // furniture: its material's colour as lit from above
};

// The faces of the furniture that look toward the eye, each a rectangle as a plane is.
struct Face {
  RoomPlane plane;
  Colour colour;
};

std::vector<Face> FacesSeenFrom(const std::vector<RoomBox>& boxes, Vector3 eye) {
  std::vector<Face> faces;
  for (const RoomBox& box : boxes) {
    const Colour base = box.material == RoomBox::Material::Wood      ? kWoodColour
                        : box.material == RoomBox::Material::Cushion ? kCushionColour
                                                                     : kFabricColour;
    const Vector3 centre = (box.min + box.max) * 0.5f, half = (box.max - box.min) * 0.5f;
    // The light comes from above and a little from the left: tops brightest, then fronts.
    const struct {
      Vector3 normal;
      float offset;
      Vector2 size;
      float light;
    } sides[] = {
        {{0, 1, 0}, half.y, {2 * half.x, 2 * half.z}, 1.0f},   {{0, -1, 0}, half.y, {2 * half.x, 2 * half.z}, 0.5f},
        {{0, 0, -1}, half.z, {2 * half.x, 2 * half.y}, 0.84f}, {{0, 0, 1}, half.z, {2 * half.x, 2 * half.y}, 0.6f},
        {{1, 0, 0}, half.x, {2 * half.z, 2 * half.y}, 0.66f},  {{-1, 0, 0}, half.x, {2 * half.z, 2 * half.y}, 0.74f},
    };
    for (const auto& side : sides) {
      const Vector3 at = centre + side.normal * side.offset;
      if (Dot(eye - at, side.normal) <= 0) continue;
      faces.push_back({{at, side.normal, side.size}, {base.r * side.light, base.g * side.light, base.b * side.light}});
    }
  }
  return faces;
}

// A face of the furniture: darker toward its foot, where less light reaches.
void ShadeFurniture(const PlaneView& view, int row, Interval run, std::uint32_t* out) {
  const Colour& c = view.face;
  if (std::fabs(view.plane->normal.y) > 0.5f) {
    std::fill(out + run.lo, out + run.hi + 1, Pack(c.r, c.g, c.b));
    return;
  }
  const float half = view.plane->size.y * 0.5f, invHeight = 1 / std::max(view.plane->size.y, 1e-3f);
  view.map.Walk(row, run, [&](int column, float, float s2) {
    const float up = std::clamp((s2 + half) * invHeight, 0.0f, 1.0f);
    const float light = 0.82f + 0.18f * up;
    out[column] = Pack(c.r * light, c.g * light, c.b * light);
  });
}

// A rectangle in a plane's own coordinates.
struct Bounds {
  float lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
};

// Where the furniture stands on `floor`: the rectangle its boxes cover there.
std::optional<Bounds> Footprint(const std::vector<RoomBox>& boxes, const RoomPlane& floor) {
  std::optional<Bounds> b;
  for (const RoomBox& box : boxes)
    for (const Vector3 corner :
         {box.min, box.max, Vector3{box.min.x, box.min.y, box.max.z}, Vector3{box.max.x, box.min.y, box.min.z}}) {
      const Vector2 p = floor.ToPlane(corner);
      if (!b) b = Bounds{p.x, p.x, p.y, p.y};
      b->lo1 = std::min(b->lo1, p.x), b->hi1 = std::max(b->hi1, p.x);
      b->lo2 = std::min(b->lo2, p.y), b->hi2 = std::max(b->hi2, p.y);
    }
  return b;
}

// The floor, in the furniture's shade under it and just around it.
void ShadeFloor(const PlaneView& view, int row, Interval run, const std::optional<Bounds>& footprint,
                std::uint32_t* out) {
  const std::uint32_t flat = Pack(kFloorColour.r, kFloorColour.g, kFloorColour.b);
  std::fill(out + run.lo, out + run.hi + 1, flat);
  if (!footprint) return;
  const Bounds& f = *footprint;
  Interval near = view.map.Span(row, view.map.width, f.lo1 - kFloorShadeReach, f.hi1 + kFloorShadeReach,
                                f.lo2 - kFloorShadeReach, f.hi2 + kFloorShadeReach);
  near = {std::max(near.lo, run.lo), std::min(near.hi, run.hi)};
  view.map.Walk(row, near, [&](int column, float s1, float s2) {
    const float dx = std::max({f.lo1 - s1, s1 - f.hi1, 0.0f});
    const float dy = std::max({f.lo2 - s2, s2 - f.hi2, 0.0f});
    const float t = std::clamp(1 - std::sqrt(dx * dx + dy * dy) / kFloorShadeReach, 0.0f, 1.0f);
    const float dark = 1 - kFloorShadeStrength * t * t;
    out[column] = Pack(kFloorColour.r * dark, kFloorColour.g * dark, kFloorColour.b * dark);
  });
}

// The plain wall, lit with a soft falloff away from a light above the viewer.
[[gnu::always_inline]] inline std::uint32_t LitWall(const PlaneView& view, float s1, float s2) {
  const float dx = s1 - view.light.x, dy = s2 - view.light.y;
  const float light = 0.8f + 0.28f / (1 + dx * dx * 0.5f + dy * dy * 0.65f);
  return Pack(kWallColour.r * light, kWallColour.g * light, kWallColour.b * light);
}

// One run of a wall in a row: the lit wall everywhere, then the skirting board and the photo
// only over the columns they can reach.
void ShadeWall(const PlaneView& view, int row, Interval run, std::uint32_t* out) {
  const PlaneMap& map = view.map;
  map.Walk(row, run, [&](int c, float s1, float s2) { out[c] = LitWall(view, s1, s2); });
  const double foot = -view.plane->size.y * 0.5;
  const double hx = view.plane->size.x * 0.5;
  Interval board = map.Span(row, view.map.width, -hx, hx, foot, foot + kSkirtingHeight + 0.012);
  board = {std::max(board.lo, run.lo), std::min(board.hi, run.hi)};
  map.Walk(row, board, [&](int c, float, float s2) {
    const float height = s2 - static_cast<float>(foot);
    if (height < kSkirtingHeight) {
      // The board's top edge catches the light; lower down it falls into the floor's shade.
      const float shade = 0.86f + 0.14f * height / kSkirtingHeight;
      out[c] = Pack(kSkirtingColour.r * shade, kSkirtingColour.g * shade, kSkirtingColour.b * shade);
    } else {
      const Colour below = Unpack(out[c]);  // the board's shadow on the wall
      out[c] = Pack(below.r * 0.88f, below.g * 0.88f, below.b * 0.88f);
    }
  });
  if (!view.photo) return;
  const WallPhoto& photo = *view.photo;
  const double halfWidth = photo.width * 0.5, halfHeight = view.photoHeight * 0.5;
  Interval shown = map.Span(row, view.map.width, photo.centre.x - halfWidth, photo.centre.x + halfWidth,
                            photo.centre.y - halfHeight, photo.centre.y + halfHeight);
  shown = {std::max(shown.lo, run.lo), std::min(shown.hi, run.hi)};
  const float invWidth = 1 / photo.width, invHeight = 1 / view.photoHeight;
  map.Walk(row, shown, [&](int c, float s1, float s2) {
    const float u = std::clamp((s1 - photo.centre.x) * invWidth + 0.5f, 0.0f, 1.0f);
    const float v = std::clamp(0.5f - (s2 - photo.centre.y) * invHeight, 0.0f, 1.0f);
    out[c] = Over(Sample(*view.photoTexture, u, v), out[c]);
  });
}

// How many texels of `texture` fall on one pixel where a span of `metres` about `at` is
// seen, its texture running `texels` along it.
float TexelsPerPixel(const Rays& rays, Vector3 at, Vector3 along, float texels) {
  float za = 0, zb = 0;
  const auto a = rays.pinhole.Project(at - along * 0.5f, &za), b = rays.pinhole.Project(at + along * 0.5f, &zb);
  if (!a || !b || za < kNear || zb < kNear) return 1;
  const float pixels = std::hypot(b->x - a->x, b->y - a->y);
  return pixels > 0 ? texels / pixels : 1;
}

// Where a face of the furniture meets what is beside or behind it, each pixel shows every
// surface as far as it covers the pixel, from 4 x 4 points spread over it; a surface's colour
// there is that of the pixel nearby that shows it. The room's own planes meet in straight rows
// and keep their edges as they are.
void SmoothFurnitureEdges(const std::vector<PlaneView>& views, std::size_t firstFurniture,
                          const std::vector<std::uint16_t>& owners, ArgbImage& image) {
  const int w = image.width, h = image.height;
  auto owner = [&](int c, int r) { return owners[static_cast<std::size_t>(r) * w + c]; };
  auto furniture = [&](std::uint16_t o) { return o > firstFurniture; };
  auto inside = [&](const PlaneView& v, double x, double y, double& q) {
    q = v.map.q.base + v.map.q.perColumn * x + v.map.q.perRow * y;
    if (q <= 0 || q > 1 / kNear) return false;
    const double s1 = (v.map.m1.base + v.map.m1.perColumn * x + v.map.m1.perRow * y) / q;
    const double s2 = (v.map.m2.base + v.map.m2.perColumn * x + v.map.m2.perRow * y) / q;
    return std::fabs(s1) <= v.plane->size.x * 0.5 && std::fabs(s2) <= v.plane->size.y * 0.5;
  };
  // Only around the furniture: the box of the pixels that show it, and one more on each side.
  int top = h, bottom = -1, left = w, right = -1;
  for (int r = 0; r < h; ++r) {
    const std::uint16_t* line = &owners[static_cast<std::size_t>(r) * w];
    for (int c = 0; c < w; ++c)
      if (furniture(line[c])) top = std::min(top, r), bottom = r, left = std::min(left, c), right = std::max(right, c);
  }
  std::vector<std::pair<std::size_t, std::uint32_t>> smoothed;
  for (int r = std::max(0, top - 1); r <= std::min(h - 1, bottom + 1); ++r)
    for (int c = std::max(0, left - 1); c <= std::min(w - 1, right + 1); ++c) {
      const std::uint16_t self = owner(c, r);
      bool edge = false;
      for (const auto& [dc, dr] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
        const int nc = c + dc, nr = r + dr;
        if (nc < 0 || nr < 0 || nc >= w || nr >= h) continue;
        const std::uint16_t other = owner(nc, nr);
        edge |= other != self && (furniture(self) || furniture(other));
      }
      if (!edge) continue;
      // The surfaces around the pixel, each with the colour of a pixel that shows it.
      std::uint16_t seen[9];
      std::uint32_t colour[9];
      int count = 0;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          const int nc = std::clamp(c + dc, 0, w - 1), nr = std::clamp(r + dr, 0, h - 1);
          const std::uint16_t o = owner(nc, nr);
          if (std::find(seen, seen + count, o) != seen + count) continue;
          seen[count] = o;
          colour[count++] = image.At(nc, nr);
        }
      float sum[3] = {0, 0, 0};
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          const double x = c + (i - 1.5) / 4, y = r + (j - 1.5) / 4;
          int best = 0;
          double bestQ = -1;
          for (int k = 0; k < count; ++k) {
            double q = 0;
            if (seen[k] != 0 && inside(views[seen[k] - 1], x, y, q) && q > bestQ) best = k, bestQ = q;
          }
          if (bestQ < 0) best = static_cast<int>(std::find(seen, seen + count, self) - seen);
          const Colour p = Unpack(colour[best]);
          sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
        }
      smoothed.emplace_back(static_cast<std::size_t>(r) * w + c, Pack(sum[0] / 16, sum[1] / 16, sum[2] / 16));
    }
  for (const auto& [at, p] : smoothed) image.pixels[at] = p;
}

[[gnu::flatten]] void DrawRoom(const SimulatedRoom& room, const Rays& rays, ArgbImage& image, TextureLevels& levels) {
  std::vector<PlaneView> views;
  const Vector3 eye = rays.origin;
  const std::vector<Face> faces = FacesSeenFrom(room.furniture, eye);
  auto add = [&](const RoomPlane& plane) {
    const Vector3 right = plane.Right(), up = plane.Up();
    PlaneView view{&plane,
                   PlaneMap(rays, plane.centre, plane.normal, right, up, image.width, image.height),
                   PlaneView::Kind::Wall,
                   {}};
    if (std::fabs(plane.normal.y) >= 0.5f)
      view.kind = plane.centre.y < eye.y ? PlaneView::Kind::Floor : PlaneView::Kind::Ceiling;
    const Vector2 seen = plane.ToPlane(eye);
    view.light = {seen.x, plane.size.y * 0.5f - 0.3f};
    views.push_back(view);
  };
  for (const auto& plane : room.planes) add(plane);
  for (const auto& plane : room.scenery) add(plane);
  for (const Face& face : faces) {
    views.push_back({&face.plane,
                     PlaneMap(rays, face.plane.centre, face.plane.normal, face.plane.Right(), face.plane.Up(),
                              image.width, image.height),
                     PlaneView::Kind::Furniture,
                     {}});
    views.back().face = face.colour;
  }
  // The furniture stands on the floor.
  std::optional<Bounds> footprint;
  const RoomPlane* floorPlane = nullptr;
  for (const PlaneView& v : views)
    if (v.kind == PlaneView::Kind::Floor && !floorPlane)
      floorPlane = v.plane, footprint = Footprint(room.furniture, *v.plane);
  if (room.photo && Usable(room.photo->texture) && room.photo->plane < room.planes.size() && room.photo->width > 0) {
    PlaneView& wall = views[room.photo->plane];
    wall.photo = &*room.photo;
    wall.photoHeight = room.photo->width * static_cast<float>(room.photo->texture->height) /
                       static_cast<float>(room.photo->texture->width);
    const RoomPlane& plane = *wall.plane;
    const Vector3 centre = plane.centre + plane.Right() * room.photo->centre.x + plane.Up() * room.photo->centre.y;
    wall.photoTexture =
        &levels.For(room.photo->texture, TexelsPerPixel(rays, centre, plane.Right() * room.photo->width,
                                                        static_cast<float>(room.photo->texture->width)));
  }

  const std::uint32_t nothing = Pack(kNothingColour.r, kNothingColour.g, kNothingColour.b);
  // Which view each pixel shows (0 for none, else its index + 1), kept only where there is
  // furniture, whose edges are smoothed afterwards.
  std::vector<std::uint16_t> owners;
  if (!faces.empty() && views.size() < 0xffff) owners.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  std::vector<Interval> spans(views.size());
  std::vector<int> cuts;
  std::vector<int> covering;
  for (int row = 0; row < image.height; ++row) {
    std::uint32_t* out = &image.pixels[static_cast<std::size_t>(row) * image.width];
    cuts.assign({0, image.width});
    for (std::size_t i = 0; i < views.size(); ++i) {
      const PlaneView& v = views[i];
      const double hx = v.plane->size.x * 0.5, hy = v.plane->size.y * 0.5;
      spans[i] = v.map.Span(row, image.width, -hx, hx, -hy, hy);
      if (!spans[i].Empty()) cuts.insert(cuts.end(), {spans[i].lo, spans[i].hi + 1});
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // Between two cuts the same planes cover every column; only where several do is the
    // nearest sought column by column.
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      const Interval segment{cuts[k], cuts[k + 1] - 1};
      if (segment.Empty()) continue;
      covering.clear();
      for (std::size_t i = 0; i < views.size(); ++i)
        if (spans[i].lo <= segment.lo && segment.hi <= spans[i].hi) covering.push_back(static_cast<int>(i));
      auto shade = [&](int who, Interval run) {
        if (who < 0) {
          std::fill(out + run.lo, out + run.hi + 1, nothing);
          return;
        }
        const PlaneView& v = views[who];
        if (v.kind == PlaneView::Kind::Wall) {
          ShadeWall(v, row, run, out);
        } else if (v.kind == PlaneView::Kind::Furniture) {
          ShadeFurniture(v, row, run, out);
        } else if (v.kind == PlaneView::Kind::Floor) {
          ShadeFloor(v, row, run, v.plane == floorPlane ? footprint : std::nullopt, out);
        } else {
          std::fill(out + run.lo, out + run.hi + 1, Pack(kCeilingColour.r, kCeilingColour.g, kCeilingColour.b));
        }
        if (!owners.empty())
          std::fill(owners.begin() + static_cast<std::ptrdiff_t>(row) * image.width + run.lo,
                    owners.begin() + static_cast<std::ptrdiff_t>(row) * image.width + run.hi + 1,
                    static_cast<std::uint16_t>(who + 1));
      };
      if (covering.size() <= 1) {
        shade(covering.empty() ? -1 : covering[0], segment);
        continue;
      }
      auto nearestAt = [&](int c) {
        int best = covering[0];
        double bestQ = views[best].map.q.At(c, row);
        for (std::size_t j = 1; j < covering.size(); ++j)
          if (const double q = views[covering[j]].map.q.At(c, row); q > bestQ) best = covering[j], bestQ = q;
        return best;
      };
      for (int start = segment.lo; start <= segment.hi;) {
        const int who = nearestAt(start);
        int end = start;
        while (end + 1 <= segment.hi && nearestAt(end + 1) == who) ++end;
        shade(who, {start, end});
        start = end + 1;
      }
    }
  }
  if (!owners.empty()) SmoothFurnitureEdges(views, views.size() - faces.size(), owners, image);
}

float Smooth(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// How much of the light a soft-edged band [0, length] lets through at `p`: 1 deep inside, 0 far
// outside, a smooth step of width 2 `soft` across each edge.
float Band(float p, float length, float soft) {
  return Smooth((p + soft) / (2 * soft)) * Smooth((length - p + soft) / (2 * soft));
}

// A picture over this many pixels' rows is drawn by several threads: at 1080 x 1920 the
// artwork's 700 rows took most of a drag frame on one.
constexpr long kSharedDrawingPixels = 300000;

// Returns the pixels it may have changed.
[[gnu::flatten]] PixelBox DrawPicture(const SnapshotPicture& picture, const Rays& rays, ArgbImage& image,
                                      TextureLevels& levels, int threads) {
  // The picture is a parallelogram spanned from its top left corner; u runs across, v down.
  const Vector3 topLeft = picture.corners[0];
  const Vector3 across = picture.corners[1] - topLeft;
  const Vector3 down = picture.corners[3] - topLeft;
  const Vector3 normal = Cross(across, down);
  const float aa = Dot(across, across), ad = Dot(across, down), dd = Dot(down, down);
  const float det = aa * dd - ad * ad;
  if (normal.SqrMagnitude() < 1e-12f || det < 1e-12f) return {};
  const Vector3 gu = (across * dd - down * ad) * (1 / det);
  const Vector3 gv = (down * aa - across * ad) * (1 / det);
  const PlaneMap map(rays, topLeft, normal.Normalized(), gu, gv, image.width, image.height);
  if (!map.valid) return {};

  const float width = std::sqrt(aa), height = std::sqrt(dd);
  const float soft = std::min(kShadowSoftness, 0.1f * std::min(width, height));
  const float right = std::min(kShadowRight, 0.05f * width), lower = std::min(kShadowDown, 0.08f * height);
  const float uLo = std::min(0.0f, (right - soft) / width), uHi = std::max(1.0f, (right + width + soft) / width);
  const float vLo = std::min(0.0f, (lower - soft) / height), vHi = std::max(1.0f, (lower + height + soft) / height);

  // Only the rows the shadow's corners reach; every row when one is behind the camera.
  int first = 0, last = image.height - 1;
  float top = std::numeric_limits<float>::infinity(), bottom = -top;
  bool behind = false;
  for (float u : {uLo, uHi})
    for (float v : {vLo, vHi}) {
      float z = 0;
      const auto p = rays.pinhole.Project(topLeft + across * u + down * v, &z);
      if (!p || z < kNear)
        behind = true;
      else
        top = std::min(top, p->y), bottom = std::max(bottom, p->y);
    }
  if (!behind) {
    first = std::max(first, ToIntWithin(std::floor(static_cast<double>(image.height) - bottom), -1, image.height) - 1);
    last = std::min(last, ToIntWithin(std::ceil(static_cast<double>(image.height) - top), -1, image.height) + 1);
  }

  const Vector3 centre = topLeft + (across + down) * 0.5f;
  const Texture& texture = levels.For(
      picture.texture, std::min(TexelsPerPixel(rays, centre, across, static_cast<float>(picture.texture->width)),
                                TexelsPerPixel(rays, centre, down, static_cast<float>(picture.texture->height))));
  // Within a pixel and a half of an edge, in u and v, a pixel may be covered only in part.
  const float uMargin = 1.5f * TexelsPerPixel(rays, centre, across, 1),
              vMargin = 1.5f * TexelsPerPixel(rays, centre, down, 1);
  auto drawRows = [&](int from, int to) {
    PixelBox touched{image.width, image.height, 0, 0};
    for (int row = from; row <= to; ++row) {
      std::uint32_t* out = &image.pixels[static_cast<std::size_t>(row) * image.width];
      const Interval own = map.Span(row, image.width, 0, 1, 0, 1);
      const Interval edged = map.Span(row, image.width, -uMargin, 1 + uMargin, -vMargin, 1 + vMargin);
      const Interval shadow = map.Span(row, image.width, uLo, uHi, vLo, vHi);
      for (const Interval& span : {edged, shadow})
        if (!span.Empty())
          touched = touched.Union({std::max(0, span.lo), row, std::min(image.width, span.hi + 1), row + 1});
      auto darken = [&](int c, float u, float v) {
        const float a = kShadowStrength * Band(u * width - right, width, soft) * Band(v * height - lower, height, soft);
        if (a <= 0.002f) return;
        const Colour below = Unpack(out[c]);
        out[c] = Pack(below.r * (1 - a), below.g * (1 - a), below.b * (1 - a));
      };
      if (own.Empty()) {
        map.Walk(row, shadow, darken);
      } else {
        map.Walk(row, {shadow.lo, std::min(shadow.hi, own.lo - 1)}, darken);
        map.Walk(row, {std::max(shadow.lo, own.hi + 1), shadow.hi}, darken);
      }
      map.Walk(row, edged, [&](int c, float u, float v) {
        const bool inner = u >= uMargin && u <= 1 - uMargin && v >= vMargin && v <= 1 - vMargin;
        const float cover = inner ? 1 : map.Coverage(c, row);
        if (cover <= 0) return;
        std::uint32_t colour = Sample(texture, std::clamp(u, 0.0f, 1.0f), std::clamp(v, 0.0f, 1.0f));
        // A pixel the picture's edge runs through shows the picture as far as it covers it, so an
        // edge at an angle or between pixels does not stair-step.
        if (cover < 1) colour = (colour & 0xffffffu) | static_cast<std::uint32_t>((colour >> 24) * cover + 0.5f) << 24;
        // See-through parts leave what is behind them.
        if (colour >> 24) out[c] = Over(colour, out[c]);
      });
    }
    return touched;
  };
  // A large picture's rows are shared out: each row is drawn from the values above alone, into
  // pixels of its own.
  const int rows = last - first + 1;
  const int parts = static_cast<long>(rows) * image.width >= kSharedDrawingPixels ? std::max(1, threads) : 1;
  std::vector<std::future<PixelBox>> others;
  for (int k = 1; k < parts; ++k)
    others.push_back(
        std::async(std::launch::async, drawRows, first + rows * k / parts, first + rows * (k + 1) / parts - 1));
  PixelBox touched = drawRows(first, first + rows / parts - 1);
  for (auto& other : others) touched = touched.Union(other.get());
  return touched;
}

// Each texel the mean of four of the level above.
std::unique_ptr<Texture> Halve(const Texture& from) {
  auto to = std::make_unique<Texture>();
  to->width = std::max(1, from.width / 2);
  to->height = std::max(1, from.height / 2);
  to->rgba.resize(static_cast<std::size_t>(to->width) * to->height * 4);
  for (int y = 0; y < to->height; ++y) {
    const int y0 = std::min(2 * y, from.height - 1), y1 = std::min(2 * y + 1, from.height - 1);
    const std::uint8_t* r0 = &from.rgba[static_cast<std::size_t>(y0) * from.width * 4];
    const std::uint8_t* r1 = &from.rgba[static_cast<std::size_t>(y1) * from.width * 4];
    std::uint8_t* out = &to->rgba[static_cast<std::size_t>(y) * to->width * 4];
    for (int x = 0; x < to->width; ++x) {
      const int x0 = std::min(2 * x, from.width - 1) * 4, x1 = std::min(2 * x + 1, from.width - 1) * 4;
      for (int k = 0; k < 4; ++k)
        out[x * 4 + k] = static_cast<std::uint8_t>((r0[x0 + k] + r0[x1 + k] + r1[x0 + k] + r1[x1 + k] + 2) / 4);
    }
  }
  return to;
}

}  // namespace

const Texture& TextureLevels::For(const std::shared_ptr<const Texture>& texture, float texelsPerPixel) {
  if (!(texelsPerPixel >= 2)) return *texture;
  std::erase_if(entries_, [](const Entry& e) { return e.source.expired(); });
  auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == texture.get(); });
  if (entry == entries_.end()) entry = entries_.insert(entries_.end(), Entry{texture, texture.get(), {}});
  const int wanted = static_cast<int>(std::floor(std::log2(texelsPerPixel)));  // >= 1
  while (static_cast<int>(entry->levels.size()) < wanted) {
    const Texture& last = entry->levels.empty() ? *texture : *entry->levels.back();
    if (last.width == 1 && last.height == 1) break;
    entry->levels.push_back(Halve(last));
  }
  return entry->levels.empty() ? *texture : *entry->levels[std::min<std::size_t>(wanted, entry->levels.size()) - 1];
}

void ArgbImage::Resize(int w, int h) {
  width = std::max(0, w);
  height = std::max(0, h);
  const std::size_t size = static_cast<std::size_t>(width) * height;
  // Memory a much larger picture took goes back once it is smaller again.
  if (size < pixels.capacity() / 2) std::vector<std::uint32_t>().swap(pixels);
  pixels.resize(size);
}

namespace {

bool SamePlanes(const std::vector<RoomPlane>& a, const std::vector<RoomPlane>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RoomPlane& x, const RoomPlane& y) {
    return x.centre == y.centre && x.normal == y.normal && x.size == y.size;
  });
}

}  // namespace

bool RoomView::Drawn::Same(const SimulatedRoom& room, const SceneSnapshot& snapshot, int w, int h) const {
  const bool samePhoto = photo.has_value() == room.photo.has_value() &&
                         (!photo || (photo->texture == room.photo->texture && photo->width == room.photo->width &&
                                     photo->plane == room.photo->plane && photo->centre == room.photo->centre));
  return camera.position == snapshot.camera.position && camera.rotation == snapshot.camera.rotation &&
         verticalFieldOfView == snapshot.verticalFieldOfView && width == w && height == h && samePhoto &&
         SamePlanes(planes, room.planes) && SamePlanes(scenery, room.scenery) &&
         std::equal(furniture.begin(), furniture.end(), room.furniture.begin(), room.furniture.end(),
                    [](const RoomBox& x, const RoomBox& y) {
                      return x.min == y.min && x.max == y.max && x.material == y.material;
                    });
}

PixelBox PixelBox::Union(const PixelBox& other) const {
  if (Empty()) return other;
  if (other.Empty()) return *this;
  return {std::min(x0, other.x0), std::min(y0, other.y0), std::max(x1, other.x1), std::max(y1, other.y1)};
}

void RoomView::Draw(const SimulatedRoom& room, const SceneSnapshot& snapshot, ArgbImage& image) {
  Draw(room, snapshot, image, false);
}

void RoomView::Redraw(const SimulatedRoom& room, const SceneSnapshot& snapshot, ArgbImage& image) {
  Draw(room, snapshot, image, true);
}

void RoomView::Draw(const SimulatedRoom& room, const SceneSnapshot& snapshot, ArgbImage& image, bool again) {
  const int width = std::max(0, static_cast<int>(std::lround(snapshot.screenSize.x)));
  const int height = std::max(0, static_cast<int>(std::lround(snapshot.screenSize.y)));
  again = again && image.width == width && image.height == height;
  image.Resize(width, height);
  changed_ = PixelBox::All(image);
  if (image.pixels.empty()) return;
  const Rays rays(snapshot, width, height);
  if (!drawn_ || !drawn_->Same(room, snapshot, width, height)) {
    background_.Resize(width, height);
    DrawRoom(room, rays, background_, levels_);
    drawn_ =
        Drawn{snapshot.camera, snapshot.verticalFieldOfView, width, height, room.planes, room.scenery, room.furniture,
              room.photo};
    again = false;
  }
  const PixelBox restore = again ? covered_ : changed_;
  for (int row = restore.y0; row < restore.y1; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * width;
    std::copy(background_.pixels.begin() + at + restore.x0, background_.pixels.begin() + at + restore.x1,
              image.pixels.begin() + at + restore.x0);
  }

  // Farther pictures first, so nearer ones cover them.
  std::vector<std::pair<float, const SnapshotPicture*>> order;
  for (const auto& picture : snapshot.pictures) {
    if (!Usable(picture.texture)) continue;
    const Vector3 centre = (picture.corners[0] + picture.corners[2]) * 0.5f;
    order.emplace_back((centre - rays.origin).SqrMagnitude(), &picture);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  const PixelBox before = covered_;
  covered_ = {};
  for (const auto& [distance, picture] : order)
    covered_ = covered_.Union(DrawPicture(*picture, rays, image, levels_, drawingThreads_));
  if (again) changed_ = before.Union(covered_);
}

void DrawRoomView(const SimulatedRoom& room, const SceneSnapshot& snapshot, ArgbImage& image, int drawingThreads) {
  RoomView(drawingThreads).Draw(room, snapshot, image);
}

}  // namespace Pelmora::Platform::Desktop
