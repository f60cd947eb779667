#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "content/Content.h"
#include "content/DynamicContent.h"
#include "messages/Messages.h"
#include "platform/scene/Component.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {

class FavouriteButton;
class SizeChooser;

// Writes an artwork's details into the info panel's text widgets.
class InfoPanel : public Platform::Component {
 public:
  PELMORA_CLONEABLE(InfoPanel)

  Platform::Handle<Platform::Text> articleCode;
  Platform::Handle<Platform::Text> title;
  Platform::Handle<Platform::Text> dimensions;
  Platform::Handle<Platform::Text> description;
  Platform::Handle<Platform::Text> price;
  std::string dimensionPrefix = "Size:";
  std::string articleCodePrefix = "Article ID:";
  std::string pricePrefix = "Price: €";

  void SetContent(const ContentPtr& content);
  void SetText(const Platform::Handle<Platform::Text>& element, const std::string& text);

  void Remap(const Platform::RemapTable& table) override;
};

// Switches the AR screen's overlays: loader, instructions, info panel, favourite toggle and the
// help warning.
class ARUIController : public Platform::Component, public ClosesOnBack {
 public:
  PELMORA_CLONEABLE(ARUIController)

  // The size list or the list of favourites to add, when one is open.
  bool CloseOnBack() override;

  Platform::Handle<AppController> appController;
  Platform::Handle<Platform::Object> instructions;
  Platform::Handle<InfoPanel> infoPanel;
  Platform::Handle<Platform::Object> loader;
  Platform::Handle<FavouriteButton> favouriteButton;
  Platform::Handle<Messages> messages;
  Platform::Handle<SizeChooser> sizeChooser;
  // The buttons that add an artwork to the wall and take the selected one off, and the list of
  // favourites that the first opens.
  Platform::Handle<Platform::Object> addButton;
  Platform::Handle<Platform::Object> removeButton;
  Platform::Handle<Platform::Object> addList;
  // The warning's button label.
  std::string helpLabel = "HELP";

  void SetContent(const ContentPtr& content);
  // The sizes the artwork shown is sold in, for the size chooser.
  void SetSizes(std::vector<DynamicContent::SizeOption> sizes);
  void ShowInfo(bool show = true);
  void ToggleInfo();
  void ShowInstructions(bool show = true);
  void ShowLoader(bool show = true);
  void ShowWallButtons(bool canAdd, bool canRemove);
  void ShowAddList(bool show = true);
  void ToggleAddList();
  bool AddListShown() const;
  // A message key or text on the warning panel, without a button.
  void ShowNotice(const std::string& message);
  // A message key or text shows the warning panel with a "HELP" button; none hides it.
  void SetWarning(const std::optional<std::string>& message);

  void Remap(const Platform::RemapTable& table) override;

 private:
  ContentPtr content;
};

// The top bar's back button goes back along the history.
class TopBar : public Platform::Component {
 public:
  PELMORA_CLONEABLE(TopBar)
  Platform::Handle<AppController> appController;
  void Back();
  void Remap(const Platform::RemapTable& table) override { appController.Remap(table); }
};

}  // namespace Pelmora
