#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/desktop/cairo/IconTheme.h"
#include "platform/desktop/room/RoomView.h"
#include "platform/scene/Scene.h"
#include "platform/services/Texture.h"

typedef struct _cairo_surface cairo_surface_t;

namespace Pelmora::Platform::Desktop {

// Paints the UI widgets of a scene over a picture of the screen with Cairo, text through
// Pango: every active, enabled widget that has a screen rectangle, in the order of the scene
// tree (a parent before its children, children in order), so what is made later lies on top.
//
// - A rectangle is a rounded panel in its colour; a button a rounded face (light unless it has
//   a colour of its own), greyed when it is not interactable, with its icon from the icon theme
//   in its label's colour, where the button places it (the label alone when the theme has no
//   such icon); a spinner its spokes, the leading one strongest; an image or raw image its texture, fitted into its
//   rectangle with its aspect kept (or sized by an aspect ratio fitter on its object), turned by the object's rotation
//   in the screen's plane and flipped by a negative scale (a camera's preview). A texture whose pixels were replaced in
//   place (its version) is taken again.
// - A text is drawn in its own rectangle, or else in its object's parent's: centred there when
//   that is a button (a button's label), otherwise stacked below the texts before it (the
//   lines of a panel), with room around it. On a button dark or light, whichever reads on its
//   face; light elsewhere.
// - A notice, when given, shows above the panels along the foot of the screen, over everything.
//
// Rectangles are in pixels of the app's screen (`screen`, origin bottom left, y up); the
// picture may be any size with the same aspect, and everything is scaled to it.
class UiPainter {
 public:
  explicit UiPainter(std::vector<std::filesystem::path> iconFolders = IconTheme::DefaultFolders());
  ~UiPainter();
  UiPainter(const UiPainter&) = delete;
  UiPainter& operator=(const UiPainter&) = delete;

  void Paint(const Scene& scene, Vector2 screen, ArgbImage& image, const std::optional<std::string>& notice = {});
  // Paint within `only` alone, the rest of the image left as it is; what lands there is what
  // Paint would put there.
  void Paint(const Scene& scene, Vector2 screen, ArgbImage& image, const std::optional<std::string>& notice,
             const PixelBox& only);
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
  IconTheme icons_;
};

}  // namespace Pelmora::Platform::Desktop
