/*
 * Finds symbolic SVG icons by name and paints them into a Cairo context as coloured masks. Has and
 * Draw both go through Find, which searches the folders at the first request for a name and
 * answers later ones from icons_, misses included. Draw then renders the SVG at the device size it
 * needs, keeps that mask with the icon, and applies position and colour at each call, so one mask
 * serves any colour.
 */
#include "platform/desktop/cairo/IconTheme.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/core/Log.h"

namespace Pelmora::Platform::Desktop {

constexpr std::size_t kSizesKept = 8;

IconTheme::IconTheme(std::vector<std::filesystem::path> folders) : folders_(std::move(folders)) {}

// The icons own their librsvg handles and Cairo surfaces, so both are released here; names that
// were not found hold neither.
IconTheme::~IconTheme() {
  for (auto& [name, icon] : icons_) {
    if (!icon) continue;
    for (auto& [side, shape] : icon->shapes) cairo_surface_destroy(shape);
    g_object_unref(icon->handle);
  }
}

std::vector<std::filesystem::path> IconTheme::DefaultFolders() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  // An unset and an empty variable both give the usual two folders.
  std::istringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
  std::vector<std::filesystem::path> folders;
  for (std::string dir; std::getline(list, dir, ':');)
    if (!dir.empty()) folders.push_back(std::filesystem::path(dir) / "icons" / "Adwaita" / "scalable");
  return folders;
}

IconTheme::Icon* IconTheme::Find(const std::string& name) {
  if (auto it = icons_.find(name); it != icons_.end()) return it->second ? &*it->second : nullptr;
  // The empty entry goes in before the search, so a failed search is remembered and its warning is
  // not repeated.
  std::optional<Icon>& icon = icons_[name];
  // A name is a plain file name: nothing of the theme's folders but its icons is read.
  const bool plain = !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
  std::error_code error;
  for (const auto& folder : plain ? folders_ : std::vector<std::filesystem::path>{}) {
    for (const auto& kind : std::filesystem::directory_iterator(folder, error)) {
      const std::filesystem::path file = kind.path() / (name + ".svg");
      if (!std::filesystem::is_regular_file(file, error)) continue;
      GError* failure = nullptr;
      RsvgHandle* handle = rsvg_handle_new_from_file(file.c_str(), &failure);
      if (!handle) {
        Log::Warning("The icon file " + file.string() + " could not be read: " + failure->message);
        g_error_free(failure);
        // An unreadable file does not end the search: another subfolder or a later folder may
        // still supply the icon.
        continue;
      }
      icon = Icon{handle, {}};
      return &*icon;
    }
  }
  Log::Warning("No icon '" + name + "' in the icon theme; its label shows instead.");
  return nullptr;
}

bool IconTheme::Has(const std::string& name) { return Find(name) != nullptr; }

bool IconTheme::Draw(cairo_t* cr, const std::string& name, double x, double y, double side, const Rgba& colour) {
  Icon* icon = Find(name);
  if (!icon || side <= 0) return false;
  // The shape at the pixels it lands on, so that it is as sharp as the text beside it.
  double deviceSide = side, unused = 0;
  // Transforming a distance applies the context's scale but not its translation: a side of 24 at
  // scale 1.5 gives 36 pixels.
  cairo_user_to_device_distance(cr, &deviceSide, &unused);
  // At least one pixel, since the side is also a divisor below.
  const int pixels = std::max(1, static_cast<int>(std::lround(std::fabs(deviceSide))));
  // A window resized again and again would keep a shape for every size it passed through.
  if (icon->shapes.size() >= kSizesKept && !icon->shapes.contains(pixels)) {
    for (auto& [side, kept] : icon->shapes) cairo_surface_destroy(kept);
    icon->shapes.clear();
  }
  cairo_surface_t*& shape = icon->shapes[pixels];
  if (!shape) {
    shape = cairo_image_surface_create(CAIRO_FORMAT_A8, pixels, pixels);
    cairo_t* paint = cairo_create(shape);
    const RsvgRectangle viewport{0, 0, static_cast<double>(pixels), static_cast<double>(pixels)};
    GError* failure = nullptr;
    if (!rsvg_handle_render_document(icon->handle, paint, &viewport, &failure)) {
      Log::Warning("The icon '" + name + "' could not be drawn: " + failure->message);
      g_error_free(failure);
    }
    cairo_destroy(paint);
    cairo_surface_flush(shape);
  }
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // Shrinks the mask back to user units: 24 / 36 cancels a context scale of 1.5, so one mask pixel
  // covers one device pixel.
  cairo_scale(cr, side / pixels, side / pixels);
  cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
  cairo_mask_surface(cr, shape, 0, 0);
  cairo_restore(cr);
  return true;
}

}  // namespace Pelmora::Platform::Desktop
