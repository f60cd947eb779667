/*
 * Cuts a frame into tiles of at most 128 by 128 pixels and offers them to GTK as a single
 * paintable. Update copies the tiles whose pixels changed into new Cairo surfaces, wraps each in a
 * render node and then invalidates the paintable; Snapshot replays the kept nodes when GTK asks
 * for the contents. The paintable is reference counted and may outlive its FrameTiles, so it holds
 * only a borrowed pointer back, which the destructor clears.
 */
#include "platform/desktop/gtk/FrameTiles.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>

namespace Pelmora::Platform::Desktop {

struct FramePaintable {
  // Must stay the first member: GObject treats a pointer to this struct as a pointer to its
  // parent.
  GObject parent_instance;
  // Borrowed, and null once the FrameTiles is gone; the three callbacks check it before use.
  const FrameTiles* tiles;

  static void Snapshot(GdkPaintable* paintable, GdkSnapshot* to, double width, double height) {
    const FrameTiles* frame = reinterpret_cast<FramePaintable*>(paintable)->tiles;
    // Until the first Update the size is 0, and the scale below would divide by it.
    if (!frame || frame->width_ <= 0 || frame->height_ <= 0) return;
    const FrameTiles& tiles = *frame;
    GtkSnapshot* snapshot = GTK_SNAPSHOT(to);
    gtk_snapshot_save(snapshot);
    // Tiles are placed in frame pixels, so a frame 540 wide shown at 1080 is scaled by 2 and the
    // tile at x = 128 lands at 256.
    gtk_snapshot_scale(snapshot, static_cast<float>(width / tiles.width_), static_cast<float>(height / tiles.height_));
    // The same node for a tile that stayed the same: the toolkit sees at once that it did.
    for (const FrameTiles::Tile& tile : tiles.tiles_) gtk_snapshot_append_node(snapshot, tile.node);
    gtk_snapshot_restore(snapshot);
  }
  static int Width(GdkPaintable* paintable) {
    const FrameTiles* tiles = reinterpret_cast<FramePaintable*>(paintable)->tiles;
    return tiles ? tiles->width_ : 0;
  }
  static int Height(GdkPaintable* paintable) {
    const FrameTiles* tiles = reinterpret_cast<FramePaintable*>(paintable)->tiles;
    return tiles ? tiles->height_ : 0;
  }
};

}  // namespace Pelmora::Platform::Desktop

namespace {

using Pelmora::Platform::Desktop::FramePaintable;
struct FramePaintableClass {
  GObjectClass parent_class;
};

void frame_paintable_iface_init(GdkPaintableInterface* iface) {
  iface->snapshot = FramePaintable::Snapshot;
  iface->get_intrinsic_width = FramePaintable::Width;
  iface->get_intrinsic_height = FramePaintable::Height;
}

// Defines frame_paintable_get_type and refers to the class_init and init functions by these exact
// names, so both must exist even when empty.
G_DEFINE_TYPE_WITH_CODE(FramePaintable, frame_paintable, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE, frame_paintable_iface_init))

void frame_paintable_class_init(FramePaintableClass*) {}
void frame_paintable_init(FramePaintable*) {}

}  // namespace

namespace Pelmora::Platform::Desktop {

FrameTiles::FrameTiles() {
  auto* paintable = static_cast<FramePaintable*>(g_object_new(frame_paintable_get_type(), nullptr));
  paintable->tiles = this;
  paintable_ = GDK_PAINTABLE(paintable);
}

FrameTiles::~FrameTiles() {
  // Whoever still holds the paintable sees an empty frame from now on.
  reinterpret_cast<FramePaintable*>(paintable_)->tiles = nullptr;
  // Comes after the pointer is cleared, so a holder that asks for the size again gets 0 by 0.
  gdk_paintable_invalidate_size(paintable_);
  g_object_unref(paintable_);
  for (Tile& tile : tiles_) Release(tile);
}

// Drops only this object's references: a node that GTK still holds in an earlier snapshot lives
// on. The nulls make Update draw the tile again.
void FrameTiles::Release(Tile& tile) {
  if (tile.node) gsk_render_node_unref(tile.node);
  if (tile.pixels) cairo_surface_destroy(tile.pixels);
  tile.node = nullptr;
  tile.pixels = nullptr;
}

bool FrameTiles::Same(const Tile& tile, const ArgbImage& frame) const {
  if (!tile.pixels) return false;
  const unsigned char* data = cairo_image_surface_get_data(tile.pixels);
  const int stride = cairo_image_surface_get_stride(tile.pixels);
  // Only the tile's own pixels are compared, row by row, because Cairo's stride may be wider than
  // the row.
  const std::size_t bytes = static_cast<std::size_t>(tile.width) * sizeof(std::uint32_t);
  for (int row = 0; row < tile.height; ++row)
    if (std::memcmp(data + static_cast<std::size_t>(row) * stride,
                    frame.pixels.data() + static_cast<std::size_t>(tile.y + row) * frame.width + tile.x, bytes) != 0)
      return false;
  return true;
}

void FrameTiles::Redraw(Tile& tile, const ArgbImage& frame) {
  Release(tile);
  // Pixels of its own for each drawing: what the toolkit was given is never written again.
  tile.pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tile.width, tile.height);
  unsigned char* data = cairo_image_surface_get_data(tile.pixels);
  const int stride = cairo_image_surface_get_stride(tile.pixels);
  for (int row = 0; row < tile.height; ++row)
    std::memcpy(data + static_cast<std::size_t>(row) * stride,
                frame.pixels.data() + static_cast<std::size_t>(tile.y + row) * frame.width + tile.x,
                static_cast<std::size_t>(tile.width) * sizeof(std::uint32_t));
  // Cairo must be told that the pixels were written directly, behind its back.
  cairo_surface_mark_dirty(tile.pixels);
  const graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(tile.x), static_cast<float>(tile.y),
                                                    static_cast<float>(tile.width), static_cast<float>(tile.height));
  tile.node = gsk_cairo_node_new(&bounds);
  cairo_t* cr = gsk_cairo_node_get_draw_context(tile.node);
  // The offset puts the surface's first pixel at the tile's place in the frame, matching the
  // node's bounds.
  cairo_set_source_surface(cr, tile.pixels, tile.x, tile.y);
  // A window larger than the frame scales it: the tiles' edges then meet without a seam.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr, tile.x, tile.y, tile.width, tile.height);
  cairo_fill(cr);
  cairo_destroy(cr);
}

bool FrameTiles::Update(const ArgbImage& frame, const PixelBox& changed) {
  changed_ = 0;
  const bool resized = frame.width != width_ || frame.height != height_;
  if (resized) {
    for (Tile& tile : tiles_) Release(tile);
    tiles_.clear();
    width_ = frame.width, height_ = frame.height;
    // The last column and row take what is left: 540 by 960 gives 5 columns, the last 28 wide, and
    // 8 rows, the last 64 high.
    for (int y = 0; y < height_; y += kTileSide)
      for (int x = 0; x < width_; x += kTileSide)
        tiles_.push_back({x, y, std::min(kTileSide, width_ - x), std::min(kTileSide, height_ - y)});
  }
  // A tile outside what changed is as it was.
  for (Tile& tile : tiles_)
    if (!tile.pixels || (tile.x < changed.x1 && changed.x0 < tile.x + tile.width && tile.y < changed.y1 &&
                         changed.y0 < tile.y + tile.height && !Same(tile, frame))) {
      // A tile without pixels is drawn whatever `changed` says, which covers all of them after a
      // resize. Otherwise the box must overlap the tile, with x1 and y1 exclusive, before the
      // costlier pixel comparison runs.
      Redraw(tile, frame);
      ++changed_;
    }
  if (resized) gdk_paintable_invalidate_size(paintable_);
  if (changed_ > 0) gdk_paintable_invalidate_contents(paintable_);
  return resized || changed_ > 0;
}

}  // namespace Pelmora::Platform::Desktop
