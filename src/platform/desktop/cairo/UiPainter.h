#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/desktop/room/RoomView.h"
#include "platform/scene/Scene.h"
#include "platform/services/Texture.h"

typedef struct _cairo_surface cairo_surface_t;

namespace Pelmora::Platform::Desktop {

// Paints the UI widgets of a scene over a picture of the screen with Cairo, text through
// Pango: every active, enabled widget that has a screen rectangle, in the order of the scene
// tree (a parent before its children, children in order), so what is made later lies on top.
//
// - A rectangle is a rounded panel in its colour; a button a rounded light face, greyed when
//   it is not interactable; an image or raw image its texture, fitted into its rectangle with
//   its aspect kept (or sized by an aspect ratio fitter on its object), turned by the object's
//   rotation in the screen's plane and flipped by a negative scale (a camera's preview). A
//   texture whose pixels were replaced in place (its version) is taken again.
// - A text is drawn in its own rectangle, or else in its object's parent's: centred there when
//   that is a button (a button's label), otherwise stacked below the texts before it (the
//   lines of a panel). Dark on a button, light elsewhere.
// - A notice, when given, shows above the panels along the foot of the screen, over everything.
//
// Rectangles are in pixels of the app's screen (`screen`, origin bottom left, y up); the
// picture may be any size with the same aspect, and everything is scaled to it.
class UiPainter {
 public:
  UiPainter();
  ~UiPainter();
  UiPainter(const UiPainter&) = delete;
  UiPainter& operator=(const UiPainter&) = delete;

  void Paint(const Scene& scene, Vector2 screen, ArgbImage& image, const std::optional<std::string>& notice = {});
  // A hash of everything Paint reads of the scene and the notice: equal values paint the same.
  static std::uint64_t Fingerprint(const Scene& scene, const std::optional<std::string>& notice = {});

 private:
  struct CachedTexture {
    std::weak_ptr<const Texture> source;
    const Texture* key = nullptr;
    std::uint64_t version = 0;
    cairo_surface_t* surface = nullptr;
  };
  cairo_surface_t* SurfaceFor(const std::shared_ptr<const Texture>& texture);

  std::vector<CachedTexture> textures_;
};

}  // namespace Pelmora::Platform::Desktop
