#include "platform/desktop/room/RoomRenderer.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <system_error>

namespace Pelmora::Platform::Desktop {
namespace {

using Colour = std::array<float, 4>;  // 0..255, alpha last

constexpr Colour kWallColour{232, 228, 220, 255};
constexpr Colour kFloorColour{128, 112, 96, 255};
constexpr Colour kNothingColour{170, 170, 175, 255};
constexpr float kNear = 0.01f;  // metres in front of the camera

Colour Sample(const Texture& texture, float u, float v) {
  // Bilinear between texel centres, clamped at the edges.
  const float x = u * static_cast<float>(texture.width) - 0.5f;
  const float y = v * static_cast<float>(texture.height) - 0.5f;
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0);
  const float fy = y - static_cast<float>(y0);
  auto texel = [&](int tx, int ty) {
    tx = std::clamp(tx, 0, texture.width - 1);
    ty = std::clamp(ty, 0, texture.height - 1);
    return &texture.rgba[(static_cast<std::size_t>(ty) * texture.width + tx) * 4];
  };
  const std::uint8_t* a = texel(x0, y0);
  const std::uint8_t* b = texel(x0 + 1, y0);
  const std::uint8_t* c = texel(x0, y0 + 1);
  const std::uint8_t* d = texel(x0 + 1, y0 + 1);
  Colour out{};
  for (int i = 0; i < 4; ++i) out[i] = (a[i] * (1 - fx) + b[i] * fx) * (1 - fy) + (c[i] * (1 - fx) + d[i] * fx) * fy;
  return out;
}

bool Usable(const std::shared_ptr<const Texture>& t) {
  return t && t->width > 0 && t->height > 0 &&
         t->rgba.size() >= static_cast<std::size_t>(t->width) * static_cast<std::size_t>(t->height) * 4;
}

// A plane worked out once for a camera, not per pixel.
struct PlaneFrame {
  Vector3 normal, right, up;
  Vector3 fromCamera;  // the plane's centre seen from the camera
  float distance;      // of the plane from the camera along its normal
  Vector2 half;
  Colour colour;
};

// The rays of one snapshot's camera: d = forward + right * x + up * y for a pixel x, y from the
// screen centre. With forward of unit length, the distance t along d is the view depth.
struct Rays {
  Rays(const SceneSnapshot& s, int width, int height) : width(width), height(height) {
    const PinholeCamera camera{
        s.camera, s.verticalFieldOfView, {static_cast<float>(width), static_cast<float>(height)}};
    const float f = camera.Focal();
    origin = s.camera.position;
    forward = s.camera.rotation * Vector3{0, 0, 1};
    right = s.camera.rotation * Vector3{1 / f, 0, 0};
    up = s.camera.rotation * Vector3{0, 1 / f, 0};
    pinhole = camera;
  }
  Vector3 Through(int column, int row) const {
    const float x = static_cast<float>(column) + 0.5f - static_cast<float>(width) * 0.5f;
    const float y = static_cast<float>(height - row) - 0.5f - static_cast<float>(height) * 0.5f;
    return forward + right * x + up * y;
  }
  int width, height;
  Vector3 origin, forward, right, up;
  PinholeCamera pinhole;
};

void Put(RgbImage& image, std::size_t pixel, const Colour& c) {
  std::uint8_t* p = &image.rgb[pixel * 3];
  const float a = c[3] / 255.0f;
  for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(c[i] * a + p[i] * (1 - a) + 0.5f);
}

void DrawRoom(const SimulatedRoom& room, const Rays& rays, RgbImage& image) {
  std::vector<PlaneFrame> frames;
  for (const auto& plane : room.planes) {
    const Vector3 fromCamera = plane.centre - rays.origin;
    frames.push_back({plane.normal,
                      plane.Right(),
                      plane.Up(),
                      fromCamera,
                      Dot(fromCamera, plane.normal),
                      {plane.size.x * 0.5f, plane.size.y * 0.5f},
                      std::fabs(plane.normal.y) < 0.5f ? kWallColour : kFloorColour});
  }
  const WallPhoto* photo =
      room.photo && Usable(room.photo->texture) && room.photo->plane < frames.size() && room.photo->width > 0
          ? &*room.photo
          : nullptr;
  const float photoHeight =
      photo ? photo->width * static_cast<float>(photo->texture->height) / static_cast<float>(photo->texture->width) : 0;

  for (int row = 0; row < image.height; ++row) {
    for (int column = 0; column < image.width; ++column) {
      const Vector3 d = rays.Through(column, row);
      float nearest = std::numeric_limits<float>::infinity();
      Colour colour = kNothingColour;
      for (std::size_t i = 0; i < frames.size(); ++i) {
        const PlaneFrame& f = frames[i];
        const float along = Dot(d, f.normal);
        if (std::fabs(along) < 1e-9f) continue;
        const float t = f.distance / along;
        if (t <= 1e-4f || t >= nearest) continue;
        const Vector3 offset = d * t - f.fromCamera;
        const Vector2 q{Dot(offset, f.right), Dot(offset, f.up)};
        if (std::fabs(q.x) > f.half.x || std::fabs(q.y) > f.half.y) continue;
        nearest = t;
        colour = f.colour;
        if (photo && photo->plane == i) {
          const float u = (q.x - photo->centre.x) / photo->width + 0.5f;
          const float v = 0.5f - (q.y - photo->centre.y) / photoHeight;
          if (u >= 0 && u <= 1 && v >= 0 && v <= 1) {
            const Colour picture = Sample(*photo->texture, u, v);
            const float a = picture[3] / 255.0f;
            for (int k = 0; k < 3; ++k) colour[k] = picture[k] * a + colour[k] * (1 - a);
          }
        }
      }
      Put(image, static_cast<std::size_t>(row) * image.width + column, colour);
    }
  }
}

void DrawPicture(const SnapshotPicture& picture, const Rays& rays, RgbImage& image, std::vector<float>& depth) {
  // The picture is a parallelogram spanned from its top left corner.
  const Vector3 topLeft = picture.corners[0];
  const Vector3 across = picture.corners[1] - topLeft;
  const Vector3 down = picture.corners[3] - topLeft;
  const Vector3 normal = Cross(across, down);
  const float aa = Dot(across, across), ad = Dot(across, down), dd = Dot(down, down);
  const float det = aa * dd - ad * ad;
  if (normal.SqrMagnitude() < 1e-12f || det < 1e-12f) return;

  // Only the pixels its corners cover; the whole screen when it reaches behind the camera.
  int columns[2] = {0, image.width - 1}, rows[2] = {0, image.height - 1};
  int behind = 0;
  float minX = std::numeric_limits<float>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
  for (const Vector3& corner : picture.corners) {
    float z = 0;
    const auto p = rays.pinhole.Project(corner, &z);
    if (!p || z < kNear) {
      ++behind;
      continue;
    }
    minX = std::min(minX, p->x), maxX = std::max(maxX, p->x);
    minY = std::min(minY, p->y), maxY = std::max(maxY, p->y);
  }
  if (behind == 4) return;
  if (behind == 0) {
    columns[0] = std::max(columns[0], static_cast<int>(std::floor(minX)) - 1);
    columns[1] = std::min(columns[1], static_cast<int>(std::ceil(maxX)) + 1);
    rows[0] = std::max(rows[0], static_cast<int>(std::floor(static_cast<float>(image.height) - maxY)) - 1);
    rows[1] = std::min(rows[1], static_cast<int>(std::ceil(static_cast<float>(image.height) - minY)) + 1);
  }

  const float planeDistance = Dot(topLeft - rays.origin, normal);
  for (int row = rows[0]; row <= rows[1]; ++row) {
    for (int column = columns[0]; column <= columns[1]; ++column) {
      const Vector3 d = rays.Through(column, row);
      const float along = Dot(d, normal);
      if (std::fabs(along) < 1e-9f) continue;
      const float t = planeDistance / along;
      const std::size_t pixel = static_cast<std::size_t>(row) * image.width + column;
      if (t < kNear || t >= depth[pixel]) continue;
      const Vector3 q = rays.origin + d * t - topLeft;
      const float qa = Dot(q, across), qd = Dot(q, down);
      const float u = (dd * qa - ad * qd) / det;
      const float v = (aa * qd - ad * qa) / det;
      if (u < 0 || u > 1 || v < 0 || v > 1) continue;
      const Colour colour = Sample(*picture.texture, u, v);
      if (colour[3] <= 0) continue;  // see-through parts leave what is behind them
      Put(image, pixel, colour);
      depth[pixel] = t;
    }
  }
}

}  // namespace

RgbImage RoomRenderer::Draw(const SimulatedRoom& room, const SceneSnapshot& snapshot) {
  RgbImage image;
  image.width = std::max(0, static_cast<int>(std::lround(snapshot.screenSize.x)));
  image.height = std::max(0, static_cast<int>(std::lround(snapshot.screenSize.y)));
  image.rgb.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);
  if (image.rgb.empty()) return image;
  const Rays rays(snapshot, image.width, image.height);
  // The camera feed is behind everything placed in it, so the room needs no depth.
  DrawRoom(room, rays, image);
  std::vector<float> depth;
  for (const auto& picture : snapshot.pictures) {
    if (!Usable(picture.texture)) continue;
    if (depth.empty()) depth.assign(image.rgb.size() / 3, std::numeric_limits<float>::infinity());
    DrawPicture(picture, rays, image, depth);
  }
  return image;
}

std::optional<std::string> RoomRenderer::WritePng(const RgbImage& image, const std::filesystem::path& path) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return "cannot create " + path.parent_path().string() + ": " + ec.message();
  if (image.width <= 0 || image.height <= 0) return "nothing to write for " + path.string() + ": the picture is empty";

  std::filesystem::path partial = path;
  partial += ".part";
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // Measured on a 1080 x 1920 screen: 100 ms and 1.8 MB, against 330 ms and 2.4 MB without.
  png.flags = PNG_IMAGE_FLAG_FAST;
  if (!png_image_write_to_file(&png, partial.c_str(), 0, image.rgb.data(), 0, nullptr)) {
    std::string error = "cannot write " + path.string() + ": " + png.message;
    png_image_free(&png);
    std::filesystem::remove(partial, ec);
    return error;
  }
  std::filesystem::rename(partial, path, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    return "cannot write " + path.string() + ": " + ec.message();
  }
  return std::nullopt;
}

RoomRenderer::RoomRenderer(MainThreadQueue& queue, std::shared_ptr<const SimulatedRoom> room)
    : queue_(queue), room_(std::move(room)), worker_([this] { Work(); }) {}

RoomRenderer::~RoomRenderer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void RoomRenderer::Render(SceneSnapshot snapshot, std::filesystem::path path, Finished finished) {
  Job job{room_ ? *room_ : SimulatedRoom{}, std::move(snapshot), std::move(path), std::move(finished)};
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void RoomRenderer::Work() {
  for (;;) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();

    ScreenCaptureResult result;
    result.path = job.path;
    if (auto error = WritePng(Draw(job.room, job.snapshot), job.path))
      result.error = std::move(*error);
    else
      result.ok = true;
    queue_.Post([finished = std::move(job.finished), result = std::move(result)] { finished(result); });
  }
}

}  // namespace Pelmora::Platform::Desktop
