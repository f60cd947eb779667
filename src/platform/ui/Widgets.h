#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/Math.h"
#include "platform/scene/ActionList.h"
#include "platform/scene/Component.h"
#include "platform/services/Texture.h"

namespace Pelmora::Platform {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

// Plain models of UI widgets: they hold the state that the runner reports or draws. An
// element with a screen rectangle takes pointer input there (the pointer-over-UI query).
class UiElement : public Component {
 public:
  PELMORA_CLONEABLE(UiElement)
  std::optional<Rect> screenRect;
  bool raycastTarget = true;
};

// A colour with straight alpha, each part 0..1.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};

class Text : public UiElement {
 public:
  PELMORA_CLONEABLE(Text)
  std::string text;
  // How it is drawn: the height of a line's letters in pixels of the screen, centred in its
  // rectangle or from its top left.
  float fontSize = 40;
  bool centred = false;
  // Stacked in a panel with texts that do not all fit, this one gives up its last lines and
  // ends in an ellipsis, so that the texts after it still show.
  bool yieldsLines = false;
  bool bold = false;
};

class Button : public UiElement {
 public:
  PELMORA_CLONEABLE(Button)
  ActionList onClick;
  bool interactable = true;
  // A symbolic icon of the host's icon theme by its name ("camera-photo-symbolic"), drawn in the
  // colour of the button's label: in place of the label, above it (a tile) or before it. A host
  // without that icon shows the label alone.
  enum class IconPlacement { InsteadOfLabel, AboveLabel, BeforeLabel };
  std::string icon;
  IconPlacement iconPlacement = IconPlacement::InsteadOfLabel;
  // The face's colour; none for the host's own light face. Label and icon read on it.
  std::optional<Rgba> face;

  // A tap on the button: runs its actions when it is interactable, active and enabled.
  bool Tap();
  void Remap(const RemapTable& table) override { onClick.Remap(table); }
};

// Turns while it is shown, to say that something is on its way: its spokes, the leading one
// moving on `stepsPerSecond` times a second. Hidden, it does not change, so a still screen stays
// still.
class Spinner : public UiElement {
 public:
  PELMORA_CLONEABLE(Spinner)
  static constexpr int kSpokes = 12;
  float stepsPerSecond = 12;
  int step = 0;  // the leading spoke, 0 at the top, clockwise
  Rgba colour{1, 1, 1, 1};

 protected:
  void OnFrame() override;
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

class Image : public UiElement {
 public:
  PELMORA_CLONEABLE(Image)
  std::shared_ptr<const Texture> sprite;
  Color color;  // tints the sprite; alone, without one
};

class RawImage : public UiElement {
 public:
  PELMORA_CLONEABLE(RawImage)
  std::shared_ptr<const Texture> texture;
};

class AspectRatioFitter : public Component {
 public:
  PELMORA_CLONEABLE(AspectRatioFitter)
  enum class Mode { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };
  Mode mode = Mode::None;
  float aspectRatio = 1;
};

// Lays its children out in cells of one size: every frame, each active child's UI elements get
// the screen rectangle of its cell, row by row from the top left, inside the screen rectangle
// of the Rectangle on the grid's own object (a grid without one places nothing).
class GridLayout : public UiElement {
 public:
  PELMORA_CLONEABLE(GridLayout)
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };
  // Where the block of cells sits in the rectangle.
  enum class Alignment { UpperLeft, MiddleCenter };
  Constraint constraint = Constraint::Flexible;
  Vector2 cellSize{100, 100};
  Vector2 spacing;
  int constraintCount = 0;
  Alignment childAlignment = Alignment::UpperLeft;

  void Arrange();

 protected:
  void OnFrame() override { Arrange(); }
};

class Rectangle : public UiElement {
 public:
  PELMORA_CLONEABLE(Rectangle)
  Vector2 size{100, 100};
  Rgba colour{0.08f, 0.08f, 0.1f, 0.78f};  // a dark panel that light text reads on

  // Changes the size and tells whoever listens when it really changed.
  void SetSize(Vector2 newSize);
  // The host's notice that the rectangle's dimensions changed.
  Event<> OnDimensionsChanged;
};

// The root of a screen's UI.
class Canvas : public Component {
 public:
  PELMORA_CLONEABLE(Canvas)
};

struct Material {
  std::shared_ptr<const Texture> mainTexture;
};

// Draws the object's flat one-metre mesh (or an imported mesh) with its own material.
class MeshRenderer : public Component {
 public:
  PELMORA_CLONEABLE(MeshRenderer)
  Material material;
};

}  // namespace Pelmora::Platform
