#include "platform/desktop/cairo/UiPainter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scene/Object.h"
#include "platform/text/TextFormat.h"
#include "platform/ui/Widgets.h"

namespace Pelmora::Platform::Desktop {
namespace {

constexpr Rgba kButtonFace{0.97f, 0.97f, 0.95f, 0.94f};
constexpr Rgba kButtonFaceOff{0.62f, 0.62f, 0.62f, 0.8f};
constexpr Rgba kDarkText{0.1f, 0.1f, 0.12f, 1};
constexpr Rgba kDarkTextOff{0.3f, 0.3f, 0.3f, 1};
constexpr Rgba kLightText{1, 1, 1, 1};
constexpr float kPadding = 36;      // screen pixels inside a panel
constexpr float kButtonInset = 16;  // and inside a button, beside its label
constexpr float kTextInset = 24;    // inside a text's own box
constexpr float kIconGap = 16;      // between an icon and its label
constexpr float kTileRadius = 40;

void SetColour(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
  radius = std::min({radius, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// One paint: the Cairo context in screen pixels with y down, and where the stacked texts of
// each panel have got to.
struct Painting {
  cairo_t* cr;
  IconTheme& icons;
  float screenHeight;
  std::map<const Object*, float> stacked;     // screen pixels used from the panel's top
  std::map<const Text*, double> heightLimit;  // for texts that yield their lines, in pixels

  // The rectangle with y down, from its top.
  struct Box {
    double x, y, w, h;
  };
  Box ToBox(const Rect& r) const { return {r.x, screenHeight - (r.y + r.height), r.width, r.height}; }
};

const UiElement* RectOwner(const Object& object) {
  for (const auto& c : object.Components())
    if (auto* e = dynamic_cast<const UiElement*>(c.get()); e && e->screenRect && e->IsActiveAndEnabled()) return e;
  return nullptr;
}

// A text that is not on a rectangle of its own stacks under its siblings in the parent's one.
bool IsStacked(const Text& text) { return !text.screenRect && !text.centred; }

PangoLayout* TextLayout(cairo_t* cr, const Text& text, double width, bool centred) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_absolute_size(font, text.fontSize * PANGO_SCALE);
  if (text.bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_width(layout, static_cast<int>(std::max(1.0, width) * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout, centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  pango_layout_set_text(layout, text.text.c_str(), static_cast<int>(text.text.size()));
  return layout;
}

constexpr float kStackGap = 14;  // screen pixels between stacked texts

// When the texts stacked in `panel` are taller than it, the ones that yield their lines get
// what the others leave.
void PlanStack(Painting& p, const Object& panel) {
  const UiElement* owner = RectOwner(panel);
  if (!owner || dynamic_cast<const Button*>(owner)) return;
  const Painting::Box box = p.ToBox(*owner->screenRect);
  std::vector<std::pair<const Text*, double>> heights;
  double total = 0;
  for (const auto& child : panel.Children()) {
    if (!child->ActiveSelf()) continue;
    for (const auto& c : child->Components()) {
      const auto* text = dynamic_cast<const Text*>(c.get());
      if (!text || !text->IsActiveAndEnabled() || text->text.empty() || !IsStacked(*text)) continue;
      PangoLayout* layout = TextLayout(p.cr, *text, box.w - 2 * kPadding, false);
      int width = 0, height = 0;
      pango_layout_get_pixel_size(layout, &width, &height);
      g_object_unref(layout);
      total += height + (heights.empty() ? 0 : kStackGap);
      heights.emplace_back(text, height);
    }
  }
  const double overflow = total - (box.h - 2 * kPadding);
  if (overflow <= 0) return;
  for (const auto& [text, height] : heights)
    if (text->yieldsLines) {
      p.heightLimit[text] = std::max(1.0, height - overflow);
      return;
    }
}

// Cuts the layout's text after its last line that ends within `height` pixels and ends it
// with an ellipsis. Pango's own ellipsis works a paragraph at a time, which would keep a cut
// paragraph's followers.
void ClampLines(PangoLayout* layout, const std::string& full, double height) {
  const int lines = pango_layout_get_line_count(layout);
  int keep = 0;
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    if (logical.y + logical.height > height * PANGO_SCALE) break;
    ++keep;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  if (keep == lines) return;
  keep = std::max(keep, 1);
  const PangoLayoutLine* last = pango_layout_get_line_readonly(layout, keep - 1);
  std::string cut = full.substr(0, static_cast<std::size_t>(last->start_index + last->length));
  // Drop the last word and the space before it while the ellipsis would start a new line.
  for (;;) {
    // A sentence's own stop gives way to the ellipsis.
    while (!cut.empty() && std::string_view(" \n.,;:").find(cut.back()) != std::string_view::npos) cut.pop_back();
    const std::string shown = cut + "\u2026";
    pango_layout_set_text(layout, shown.c_str(), static_cast<int>(shown.size()));
    if (pango_layout_get_line_count(layout) <= keep || cut.empty()) return;
    const std::size_t space = cut.find_last_of(" \n");
    cut.resize(space == std::string::npos ? 0 : space);
  }
}

bool LightFace(const Rgba& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b > 0.5f; }

Rgba FaceOf(const Button& button) {
  if (!button.interactable) return kButtonFaceOff;
  return button.face.value_or(kButtonFace);
}

// The colour of a button's label and icon: whichever of dark and light reads on its face.
Rgba ContentOf(const Button& button) {
  if (!button.interactable) return kDarkTextOff;
  return LightFace(FaceOf(button)) ? kDarkText : kLightText;
}

// The label drawn on a button: the first shown text of its children.
const Text* LabelOf(const Object& button) {
  for (const auto& child : button.Children()) {
    if (!child->ActiveSelf()) continue;
    if (const auto* text = child->GetComponent<Text>(); text && text->IsActiveAndEnabled() && !text->text.empty())
      return text;
  }
  return nullptr;
}

// Where a button's icon and label go in its box. Without an icon to draw, the label has the box.
struct ButtonParts {
  std::optional<Painting::Box> icon;
  Painting::Box label;
  bool showsLabel = true;
};

ButtonParts PartsOf(Painting& p, const Button& button) {
  const Painting::Box box = p.ToBox(*button.screenRect);
  ButtonParts parts{std::nullopt, box, true};
  if (button.icon.empty() || !p.icons.Has(button.icon)) return parts;
  using Placement = Button::IconPlacement;
  const double shortSide = std::min(box.w, box.h);
  const Text* label = LabelOf(button.GetObject());
  switch (label ? button.iconPlacement : Placement::InsteadOfLabel) {
    case Placement::InsteadOfLabel: {
      const double side = shortSide * 0.5;
      parts.icon = Painting::Box{box.x + (box.w - side) / 2, box.y + (box.h - side) / 2, side, side};
      parts.showsLabel = false;
      break;
    }
    case Placement::AboveLabel: {
      // A tile: the icon in its upper part, the label under it.
      const double side = shortSide * 0.36;
      const double labelHeight = box.h * 0.3;
      parts.icon = Painting::Box{box.x + (box.w - side) / 2, box.y + box.h * 0.18, side, side};
      parts.label = {box.x, box.y + box.h - labelHeight - box.h * 0.08, box.w, labelHeight};
      break;
    }
    case Placement::BeforeLabel: {
      // The two side by side in the middle: measured as the label is drawn.
      const double side = label->fontSize * 1.1;
      PangoLayout* layout = TextLayout(p.cr, *label, box.w - 2 * kButtonInset - side - kIconGap, true);
      int width = 0, height = 0;
      pango_layout_get_pixel_size(layout, &width, &height);
      g_object_unref(layout);
      const double left = box.x + (box.w - (side + kIconGap + width)) / 2;
      parts.icon = Painting::Box{left, box.y + (box.h - side) / 2, side, side};
      const double labelLeft = left + side + kIconGap - kButtonInset;
      parts.label = {labelLeft, box.y, width + 2 * kButtonInset, box.h};
      break;
    }
  }
  return parts;
}

void PaintButton(Painting& p, const Button& button) {
  const Painting::Box box = p.ToBox(*button.screenRect);
  // A tile is a card with rounded corners; other buttons are round at their ends.
  const bool tile = !button.icon.empty() && button.iconPlacement == Button::IconPlacement::AboveLabel;
  RoundedRect(p.cr, box.x, box.y, box.w, box.h, tile ? kTileRadius : std::min(box.w, box.h) / 2);
  SetColour(p.cr, FaceOf(button));
  cairo_fill(p.cr);
  if (const ButtonParts parts = PartsOf(p, button); parts.icon)
    p.icons.Draw(p.cr, button.icon, parts.icon->x, parts.icon->y, parts.icon->w, ContentOf(button));
}

void PaintSpinner(cairo_t* cr, const Painting::Box& box, const Spinner& spinner) {
  const double radius = std::min(box.w, box.h) * 0.4;
  const double cx = box.x + box.w / 2, cy = box.y + box.h / 2;
  cairo_save(cr);
  cairo_set_line_width(cr, radius * 0.18);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < Spinner::kSpokes; ++i) {
    // The leading spoke strongest, those behind it fading.
    const int behind = ((spinner.step - i) % Spinner::kSpokes + Spinner::kSpokes) % Spinner::kSpokes;
    const double angle = 2 * M_PI * i / Spinner::kSpokes;
    const double dx = std::sin(angle), dy = -std::cos(angle);
    Rgba colour = spinner.colour;
    colour.a *= static_cast<float>(1.0 - 0.8 * behind / (Spinner::kSpokes - 1));
    SetColour(cr, colour);
    cairo_move_to(cr, cx + dx * radius * 0.5, cy + dy * radius * 0.5);
    cairo_line_to(cr, cx + dx * radius, cy + dy * radius);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void PaintText(Painting& p, const Text& text, const Object& object) {
  if (text.text.empty()) return;
  const Object* parent = object.Parent();
  const UiElement* owner = text.screenRect ? &text : (parent ? RectOwner(*parent) : nullptr);
  if (!owner) return;
  const auto* button = dynamic_cast<const Button*>(owner);
  const bool centred = text.centred || button;
  Painting::Box box = p.ToBox(*owner->screenRect);
  if (button && LabelOf(*parent) == &text) {
    const ButtonParts parts = PartsOf(p, *button);
    if (!parts.showsLabel) return;
    box = parts.label;
  }

  cairo_t* cr = p.cr;
  // Texts stacked in a panel have the panel's room around them; one in a box of its own less.
  const double inset = button ? kButtonInset : centred ? kPadding / 2 : text.screenRect ? kTextInset : kPadding;
  PangoLayout* layout = TextLayout(cr, text, box.w - 2 * inset, centred);
  if (auto limit = p.heightLimit.find(&text); limit != p.heightLimit.end())
    ClampLines(layout, text.text, limit->second);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);

  double top = box.y + inset;
  if (centred) {
    top = box.y + (box.h - height) / 2;
  } else if (!text.screenRect) {
    float& used = p.stacked[parent];
    top += used;
    used += static_cast<float>(height) + kStackGap;
  }
  cairo_save(cr);
  cairo_rectangle(cr, box.x, box.y, box.w, box.h);
  cairo_clip(cr);
  SetColour(cr, button ? ContentOf(*button) : kLightText);
  cairo_move_to(cr, box.x + inset, top);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

// Where a picture goes in its box before it is turned by `turn` (radians): as the object's
// aspect ratio fitter sizes it, or else the largest rectangle of the picture's own aspect. A
// fitter that fits or envelopes does so with the picture as turned, so a picture turned a
// quarter fills its box at the turned aspect rather than at its own one, turned after.
Painting::Box PictureBox(const Painting::Box& box, const Texture& texture, const AspectRatioFitter* fitter,
                         double turn) {
  using Mode = AspectRatioFitter::Mode;
  const Mode mode = fitter ? fitter->mode : Mode::FitInParent;
  const double aspect =
      fitter && fitter->aspectRatio > 0 ? fitter->aspectRatio : static_cast<double>(texture.width) / texture.height;
  double w = box.w, h = box.h;
  switch (mode) {
    case Mode::None:
      break;
    case Mode::WidthControlsHeight:
      h = w / aspect;
      break;
    case Mode::HeightControlsWidth:
      w = h * aspect;
      break;
    case Mode::FitInParent:
    case Mode::EnvelopeParent: {
      // The turned picture's bounding box, for a picture one high.
      const double c = std::fabs(std::cos(turn)), s = std::fabs(std::sin(turn));
      const double boundW = aspect * c + s, boundH = aspect * s + c;
      const bool wider = box.w / box.h > boundW / boundH;
      // Fit: the side that runs out first sets the size; envelope: the other one.
      h = wider == (mode == Mode::FitInParent) ? box.h / boundH : box.w / boundW;
      w = h * aspect;
      break;
    }
  }
  return {box.x + (box.w - w) / 2, box.y + (box.h - h) / 2, w, h};
}

// An image's picture in its box, turned about the box's middle by its object's rotation in the
// screen's plane and flipped by a negative scale, as the phone's UI draws a turned rectangle;
// what falls outside the box is cut off.
void PaintPicture(cairo_t* cr, const Painting::Box& box, const Texture& texture, cairo_surface_t* surface,
                  const Object& object) {
  // Counter-clockwise with y up is clockwise-negative with y down.
  const double turn = -object.localRotation.EulerAngles().z * M_PI / 180;
  const Painting::Box at = PictureBox(box, texture, object.GetComponent<AspectRatioFitter>(), turn);
  cairo_save(cr);
  cairo_rectangle(cr, box.x, box.y, box.w, box.h);
  cairo_clip(cr);
  cairo_translate(cr, at.x + at.w / 2, at.y + at.h / 2);
  cairo_rotate(cr, turn);
  cairo_scale(cr, object.localScale.x < 0 ? -1 : 1, object.localScale.y < 0 ? -1 : 1);
  cairo_translate(cr, -at.w / 2, -at.h / 2);
  cairo_scale(cr, at.w / texture.width, at.h / texture.height);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

void PaintNotice(Painting& p, const std::string& notice, float screenWidth) {
  cairo_t* cr = p.cr;
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_absolute_size(font, 36 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_width(layout, static_cast<int>((screenWidth - 200) * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  pango_layout_set_text(layout, notice.c_str(), static_cast<int>(notice.size()));
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  const double w = width + 64, h = height + 40;
  // Above the panels along the screen's bottom (the AR view's info panel reaches 700 points up),
  // so that it never covers their text.
  const double x = (screenWidth - w) / 2, y = p.screenHeight - 740 - h;
  RoundedRect(cr, x, y, w, h, h / 2);
  SetColour(cr, {0.15f, 0.15f, 0.15f, 0.9f});
  cairo_fill(cr);
  SetColour(cr, kLightText);
  cairo_move_to(cr, 100, y + 20);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

template <typename T>
void AddValue(Fnv1a& hash, const T& value) {
  hash.Add(std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
}

void AddTexture(Fnv1a& hash, const std::shared_ptr<const Texture>& texture) {
  AddValue(hash, texture.get());
  if (texture) AddValue(hash, texture->version);
}

void AddObject(Fnv1a& hash, const Object& object) {
  AddValue(hash, &object);
  if (!object.ActiveSelf()) return;
  bool turned = false;
  for (const auto& c : object.Components()) {
    const auto* element = dynamic_cast<const UiElement*>(c.get());
    if (!element || !element->IsActiveAndEnabled()) continue;
    // Only a widget's own object turns or flips what is painted: an artwork turned as it is
    // dragged changes no widget.
    if (!std::exchange(turned, true)) AddValue(hash, object.localRotation), AddValue(hash, object.localScale);
    AddValue(hash, element);
    if (element->screenRect) AddValue(hash, *element->screenRect);
    if (const auto* text = dynamic_cast<const Text*>(element)) {
      hash.Add(text->text);
      AddValue(hash, text->fontSize);
      AddValue(hash, text->centred);
      AddValue(hash, text->yieldsLines);
      AddValue(hash, text->bold);
    } else if (const auto* button = dynamic_cast<const Button*>(element)) {
      AddValue(hash, button->interactable);
      hash.Add(button->icon);
      AddValue(hash, button->iconPlacement);
      AddValue(hash, button->face.has_value());
      if (button->face) AddValue(hash, *button->face);
    } else if (const auto* spinner = dynamic_cast<const Spinner*>(element)) {
      AddValue(hash, spinner->step);
      AddValue(hash, spinner->colour);
    } else if (const auto* panel = dynamic_cast<const Rectangle*>(element)) {
      AddValue(hash, panel->colour);
    } else if (const auto* sprite = dynamic_cast<const Image*>(element)) {
      AddTexture(hash, sprite->sprite);
      AddValue(hash, sprite->color);
    } else if (const auto* raw = dynamic_cast<const RawImage*>(element)) {
      AddTexture(hash, raw->texture);
    }
    if (const auto* fitter = object.GetComponent<AspectRatioFitter>()) {
      AddValue(hash, fitter->mode);
      AddValue(hash, fitter->aspectRatio);
    }
  }
  for (const auto& child : object.Children()) AddObject(hash, *child);
}

}  // namespace

std::uint64_t UiPainter::Fingerprint(const Scene& scene, const std::optional<std::string>& notice) {
  Fnv1a hash;
  for (const auto& root : scene.Roots()) AddObject(hash, *root);
  if (notice) hash.Add(*notice);
  return hash.Value();
}

UiPainter::UiPainter(std::vector<std::filesystem::path> iconFolders) : icons_(std::move(iconFolders)) {}

UiPainter::~UiPainter() {
  for (auto& t : textures_) cairo_surface_destroy(t.surface);
}

cairo_surface_t* UiPainter::SurfaceFor(const std::shared_ptr<const Texture>& texture) {
  std::erase_if(textures_, [](CachedTexture& t) {
    if (!t.source.expired()) return false;
    cairo_surface_destroy(t.surface);
    return true;
  });
  // A picture replaced in place (a camera's, a video's) is taken again.
  for (auto it = textures_.begin(); it != textures_.end(); ++it) {
    if (it->key != texture.get()) continue;
    if (it->version == texture->version) return it->surface;
    cairo_surface_destroy(it->surface);
    textures_.erase(it);
    break;
  }
  if (texture->width <= 0 || texture->height <= 0 ||
      texture->rgba.size() < static_cast<std::size_t>(texture->width) * texture->height * 4)
    return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, texture->width, texture->height);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < texture->height; ++y) {
    const std::uint8_t* in = &texture->rgba[static_cast<std::size_t>(y) * texture->width * 4];
    auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < texture->width; ++x, in += 4) {
      const std::uint32_t a = in[3];
      auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      out[x] = a << 24 | pre(in[0]) << 16 | pre(in[1]) << 8 | pre(in[2]);
    }
  }
  cairo_surface_mark_dirty(surface);
  textures_.push_back({texture, texture.get(), texture->version, surface});
  return surface;
}

void UiPainter::Paint(const Scene& scene, Vector2 screen, ArgbImage& image, const std::optional<std::string>& notice) {
  Paint(scene, screen, image, notice, PixelBox::All(image));
}

void UiPainter::Paint(const Scene& scene, Vector2 screen, ArgbImage& image, const std::optional<std::string>& notice,
                      const PixelBox& only) {
  if (image.pixels.empty() || screen.x <= 0 || screen.y <= 0 || only.Empty()) return;
  cairo_surface_t* target =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.pixels.data()), CAIRO_FORMAT_ARGB32,
                                          image.width, image.height, image.width * 4);
  cairo_t* cr = cairo_create(target);
  cairo_rectangle(cr, only.x0, only.y0, only.x1 - only.x0, only.y1 - only.y0);
  cairo_clip(cr);
  cairo_scale(cr, image.width / screen.x, image.height / screen.y);
  Painting p{cr, icons_, screen.y, {}, {}};

  auto paintObject = [&](auto&& self, const Object& object) -> void {
    if (!object.ActiveSelf()) return;
    PlanStack(p, object);
    // An object's panels and faces first, its texts over them.
    for (const auto& c : object.Components()) {
      const auto* element = dynamic_cast<const UiElement*>(c.get());
      if (!element || !element->IsActiveAndEnabled() || !element->screenRect || dynamic_cast<const Text*>(element))
        continue;
      const Painting::Box box = p.ToBox(*element->screenRect);
      if (const auto* panel = dynamic_cast<const Rectangle*>(element)) {
        RoundedRect(cr, box.x, box.y, box.w, box.h, 28);
        SetColour(cr, panel->colour);
        cairo_fill(cr);
      } else if (const auto* button = dynamic_cast<const Button*>(element)) {
        PaintButton(p, *button);
      } else if (const auto* spinner = dynamic_cast<const Spinner*>(element)) {
        PaintSpinner(cr, box, *spinner);
      } else {
        std::shared_ptr<const Texture> texture;
        if (const auto* sprite = dynamic_cast<const Image*>(element)) texture = sprite->sprite;
        if (const auto* raw = dynamic_cast<const RawImage*>(element)) texture = raw->texture;
        cairo_surface_t* surface = texture ? SurfaceFor(texture) : nullptr;
        if (surface) PaintPicture(cr, box, *texture, surface, object);
      }
    }
    for (const auto& c : object.Components())
      if (const auto* text = dynamic_cast<const Text*>(c.get()); text && text->IsActiveAndEnabled())
        PaintText(p, *text, object);
    for (const auto& child : object.Children()) self(self, *child);
  };
  for (const auto& root : scene.Roots()) paintObject(paintObject, *root);
  if (notice && !notice->empty()) PaintNotice(p, *notice, screen.x);

  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
}

}  // namespace Pelmora::Platform::Desktop
