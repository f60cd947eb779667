#pragma once

#include <cstdint>
#include <vector>

#include "platform/desktop/room/RoomView.h"

typedef struct _GdkPaintable GdkPaintable;
typedef struct _GskRenderNode GskRenderNode;
typedef struct _cairo_surface cairo_surface_t;

namespace Pelmora::Platform::Desktop {

// The window's frame handed to the toolkit as square tiles, each a drawing of its own pixels
// kept from one frame to the next while they stay the same. The toolkit compares a frame's
// drawings with the last one's, so it repaints and sends to the display only the tiles that
// changed: a drag repaints the artwork's neighbourhood, not the room. Each tile is drawn by
// Cairo from pixels in Cairo's own format, so the toolkit converts nothing.
//
// A frame handed over as one new texture instead cost the toolkit a conversion of every pixel
// through floats and a repaint of the whole window, each frame (measured: most of a frame).
class FrameTiles {
 public:
  FrameTiles();
  ~FrameTiles();
  FrameTiles(const FrameTiles&) = delete;
  FrameTiles& operator=(const FrameTiles&) = delete;

  // Takes in `frame` (0xAARRGGBB, opaque), of which only `changed` may differ from the last
  // frame taken (all of it when the size did). Whether any tile changed; if so the paintable
  // tells whoever shows it.
  bool Update(const ArgbImage& frame, const PixelBox& changed);
  // What a GtkPicture shows: the frame at its own size, scaled to the picture's.
  GdkPaintable* Paintable() const { return paintable_; }
  // Tiles made anew since the frame before the last Update: what the toolkit repaints.
  int ChangedTiles() const { return changed_; }

  static constexpr int kTileSide = 128;

 private:
  struct Tile {
    int x = 0, y = 0, width = 0, height = 0;
    cairo_surface_t* pixels = nullptr;
    GskRenderNode* node = nullptr;
  };
  static void Release(Tile& tile);
  bool Same(const Tile& tile, const ArgbImage& frame) const;
  void Redraw(Tile& tile, const ArgbImage& frame);

  GdkPaintable* paintable_ = nullptr;
  int width_ = 0, height_ = 0;
  int changed_ = 0;
  std::vector<Tile> tiles_;

  friend struct FramePaintable;
};

}  // namespace Pelmora::Platform::Desktop
