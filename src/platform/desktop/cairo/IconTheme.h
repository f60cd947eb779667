#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Widgets.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _RsvgHandle RsvgHandle;

namespace Pelmora::Platform::Desktop {

// The symbolic icons of the desktop's icon theme, read with librsvg and drawn into Cairo in one
// colour, as a symbolic icon is meant to be: the icon's shape is a mask for the colour. An icon
// is read once and kept, with its shape at each pixel size it was drawn at.
class IconTheme {
 public:
  // Looks for NAME.svg in each folder's subfolders (a theme's scalable folder holds one per
  // kind of icon), in order.
  explicit IconTheme(std::vector<std::filesystem::path> folders = DefaultFolders());
  ~IconTheme();
  IconTheme(const IconTheme&) = delete;
  IconTheme& operator=(const IconTheme&) = delete;

  // Adwaita's scalable icons in each of the XDG data folders (XDG_DATA_DIRS, or the usual two).
  static std::vector<std::filesystem::path> DefaultFolders();

  // Whether the icon can be drawn. The first time one cannot, a warning says so, once.
  bool Has(const std::string& name);
  // Draws the icon in the square at (x, y), `side` wide, in the context's units, in `colour`;
  // false, drawing nothing, when there is no such icon.
  bool Draw(cairo_t* cr, const std::string& name, double x, double y, double side, const Rgba& colour);

 private:
  struct Icon {
    RsvgHandle* handle = nullptr;
    std::map<int, cairo_surface_t*> shapes;  // by side in device pixels
  };
  Icon* Find(const std::string& name);

  std::vector<std::filesystem::path> folders_;
  std::map<std::string, std::optional<Icon>> icons_;  // none: looked for and missing
};

}  // namespace Pelmora::Platform::Desktop
