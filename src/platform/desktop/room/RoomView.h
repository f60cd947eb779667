#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/services/ScreenRenderer.h"

namespace Pelmora::Platform::Desktop {

// A picture as a window shows it: rows top to bottom, one 32-bit 0xAARRGGBB value a pixel with
// the colour premultiplied by alpha, the layout of Cairo's ARGB32 and of GTK's default memory
// texture on a little-endian machine, so both take it without a copy.
struct ArgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  void Resize(int w, int h);
  std::uint32_t At(int column, int row) const { return pixels[static_cast<std::size_t>(row) * width + column]; }
};

// A rectangle of an image's pixels: columns x0 to x1 and rows y0 to y1 (rows top down), the ends
// excluded.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  // The smallest box holding both.
  PixelBox Union(const PixelBox& other) const;
  static PixelBox All(const ArgbImage& image) { return {0, 0, image.width, image.height}; }
};

// Shrunk copies of the textures drawn, each half the size of the one before, kept from one
// frame to the next: a picture drawn much smaller than its texture is sampled from the copy
// nearest its size on screen, which reads far less memory and does not shimmer.
class TextureLevels {
 public:
  // The copy of `texture` with between one and two texels a pixel at `texelsPerPixel`, or the
  // texture itself when it is not drawn smaller than it is.
  const Texture& For(const std::shared_ptr<const Texture>& texture, float texelsPerPixel);

 private:
  struct Entry {
    std::weak_ptr<const Texture> source;
    const Texture* key = nullptr;
    std::vector<std::unique_ptr<Texture>> levels;  // levels[0] is half the source's size
  };
  std::vector<Entry> entries_;
};

// Draws the room as the camera of a snapshot sees it into an image (resized to the snapshot's
// screen size): the wall lit with a soft falloff, a skirting board along its foot, the floor
// and the ceiling flat, the furniture as shaded boxes with their shade on the floor, a wall
// photo where one hangs, and every picture in perspective, nearer
// over farther, each over a soft shadow on what is behind it. Spans of each plane are worked
// out a row at a time; a plane seen square on maps to its texture affinely, with no division a
// pixel. A picture's own pixels are its texture's and nothing else.
//
// One view serves one screen from frame to frame: it keeps the shrunk textures, and the room
// behind the pictures for as long as the camera, the screen and the room stay as they were,
// so a frame of a drag draws only the pictures afresh.
class RoomView {
 public:
  // A large picture's rows are shared out among this many threads (1: drawn on the caller's
  // alone, where there are no threads, as in a browser page).
  static constexpr int kDefaultDrawingThreads = 3;
  explicit RoomView(int drawingThreads = kDefaultDrawingThreads) : drawingThreads_(drawingThreads) {}

  void Draw(const SimulatedRoom& room, const SceneSnapshot& snapshot, ArgbImage& image);
  // Draw for an image that holds what this view drew last and nothing since: only what the
  // pictures covered then is put back before they are drawn again, not the whole room.
  void Redraw(const SimulatedRoom& room, const SceneSnapshot& snapshot, ArgbImage& image);
  // The pixels the last Draw or Redraw may have changed from the one before (all of them after
  // a Draw, or when the room behind the pictures was drawn again).
  const PixelBox& Changed() const { return changed_; }

 private:
  // What the room behind the pictures was drawn from.
  struct Drawn {
    Pose camera;
    float verticalFieldOfView = 0;
    int width = 0, height = 0;
    std::vector<RoomPlane> planes, scenery;
    std::vector<RoomBox> furniture;
    std::optional<WallPhoto> photo;
    bool Same(const SimulatedRoom& room, const SceneSnapshot& snapshot, int w, int h) const;
  };
  void Draw(const SimulatedRoom& room, const SceneSnapshot& snapshot, ArgbImage& image, bool again);

  int drawingThreads_;
  TextureLevels levels_;
  ArgbImage background_;
  std::optional<Drawn> drawn_;
  PixelBox covered_;  // what the pictures covered in the last drawing
  PixelBox changed_;
};

// One picture drawn by a view of its own.
void DrawRoomView(const SimulatedRoom& room, const SceneSnapshot& snapshot, ArgbImage& image,
                  int drawingThreads = RoomView::kDefaultDrawingThreads);

}  // namespace Pelmora::Platform::Desktop
