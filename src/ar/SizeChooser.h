#pragma once

#include <optional>
#include <string>
#include <vector>

#include "content/DynamicContent.h"
#include "platform/core/Event.h"
#include "platform/scene/Component.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {

namespace SizeChooserNames {
inline constexpr const char* kButton = "SizeButton";
inline constexpr const char* kList = "SizeList";
inline constexpr const char* kRow = "Size";  // each row: "Size 1", "Size 2"... from the smallest
inline constexpr const char* kLabel = "Label";
}  // namespace SizeChooserNames

// The AR view's size button and the list it opens: every size the shop sells of the artwork,
// smallest area first, each with its price, the one on the wall marked. A tap on a row raises
// OnChoose with its variation and closes the list. With one size or none the button hides.
class SizeChooser : public Platform::Component {
 public:
  PELMORA_CLONEABLE(SizeChooser)

  // Scene settings: the button and its label, the list's panel (rows are made under it), where
  // the rows go, and the row text's form: {0} width and {1} height in centimetres, {2} price.
  Platform::Handle<Platform::Button> button;
  Platform::Handle<Platform::Text> buttonLabel;
  Platform::Handle<Platform::Object> list;
  Platform::Rect rowsArea;
  float rowHeight = 100;
  float rowGap = 10;
  float fontSize = 40;
  float markBorder = 8;
  std::string buttonFormat = "{0} \u00d7 {1} cm";
  std::string rowFormat = "{0} \u00d7 {1} cm   \u20ac {2}";
  Platform::Rgba currentColour{0.16f, 0.5f, 0.85f, 0.95f};

  Platform::Event<const std::string&> OnChoose;

  // The sizes to choose from and the artwork shown, whose variation is marked and whose size the
  // button reads.
  void SetSizes(std::vector<DynamicContent::SizeOption> sizes, const ContentPtr& shown);
  void Open();
  void Close();
  void Toggle();
  bool IsOpen() const;
  // Sizes were given since the scene started (perhaps one, or none).
  bool SizesKnown() const { return known_; }
  const std::vector<DynamicContent::SizeOption>& Sizes() const { return sizes_; }
  // The rows' texts, from the smallest, with the index of the marked one (none when unmarked).
  std::vector<std::string> RowTexts() const;
  std::optional<std::size_t> Current() const { return current_; }
  // The button of size `index`, while the list holds it.
  Platform::Button* Row(std::size_t index) const;

  void Remap(const Platform::RemapTable& table) override;

 protected:
  void OnStart() override;

 private:
  void MakeRows();
  std::string Centimetres(float metres) const;

  std::vector<DynamicContent::SizeOption> sizes_;
  std::optional<std::size_t> current_;
  bool known_ = false;
  std::vector<Platform::Handle<Platform::Object>> rows_;  // every object made for the rows
  std::vector<Platform::Handle<Platform::Button>> buttons_;
  std::vector<Platform::ScopedConnection> rowTaps_;
  Platform::ScopedConnection buttonTap_;
};

}  // namespace Pelmora
