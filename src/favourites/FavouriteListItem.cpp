/*
 * Shows one favourite in a row and keeps its picture only while the row is enabled. PopulateUI
 * stores the record, fills the texts and asks the cache for the preview, which comes back through
 * SetPreview. Disabling drops the picture, and enabling loads it again from the stored record.
 */
#include "favourites/FavouriteListItem.h"

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/services/Http.h"
#include "platform/text/TextFormat.h"

namespace Pelmora {

using Platform::Log;

// A new handle among the settings needs its line here too.
void FavouriteListItem::Remap(const Platform::RemapTable& table) {
  appController.Remap(table);
  image.Remap(table);
  aspectRatioFitter.Remap(table);
  mainButton.Remap(table);
  favouriteButton.Remap(table);
  title.Remap(table);
  size.Remap(table);
}

// Returns a reference, so a lasting empty pointer stands in when the row has no image.
const std::shared_ptr<const Platform::Texture>& FavouriteListItem::Preview() const {
  static const std::shared_ptr<const Platform::Texture> none;
  return image ? image->sprite : none;
}

void FavouriteListItem::OnStart() {
  if (Platform::Button* button = mainButton.get())
    mainButtonTap_ = button->onClick.AddListener([this] { OnMainButtonClick(); });
}

void FavouriteListItem::OnEnable() {
  // A row that already holds its preview does not ask again, and one not yet filled has nothing to
  // load.
  if (favourite && image && !preview_.Held()) LoadImage(favourite->src.value_or(""));
}

void FavouriteListItem::OnDisable() {
  // A row out of sight holds no picture.
  preview_.Release();
  // The sprite shares ownership of the texture, so releasing the hold alone would keep it in
  // memory.
  if (image) image->sprite.reset();
}

void FavouriteListItem::PopulateUI(const ListItem& shown) {
  ContentPtr record = shown.As<Content>();
  if (!record) {
    Log::Error("Item is not Content.");
    return;
  }
  favourite = record;
  Log::Info("Loading FavouriteListItem " + favourite->id.value_or("") + ", " + favourite->src.value_or(""));
  if (title) title->text = favourite->title.value_or("");
  if (size) {
    // Dimensions are in metres: 0.5 by 1 reads "50 × 100 cm". If the width or height is not above
    // zero, the text stays empty.
    const Platform::Vector3 d = favourite->dimensions;
    size->text = d.x > 0 && d.y > 0
                     ? Platform::FormatFloat(d.x * 100.0f) + " \u00d7 " + Platform::FormatFloat(d.y * 100.0f) + " cm"
                     : "";
  }
  if (image) {
    // The last favourite's picture never stands in for this one's.
    image->sprite.reset();
    LoadImage(favourite->src.value_or(""));
  }
  // This sets the toggle without notification, so filling a row does not add or remove a
  // favourite.
  if (favouriteButton) favouriteButton->SetContent(favourite);
}

void FavouriteListItem::LoadImage(const std::string& url) {
  Platform::HttpClient* http = HasEngine() ? GetEngine().GetServices().http.get() : nullptr;
  if (!http) {
    Log::Error("No network layer available.");
    return;
  }
  if (!previews) {
    previews = std::make_shared<PreviewCache>(0);
    ownPreviews_ = true;
  }
  // Taken before the last one is let go, so a row given the same picture keeps it.
  preview_ = previews->Acquire(*http, url, [this](const auto& texture) { SetPreview(texture); });
  // A shared cache is left alone here, as other rows use it too.
  if (ownPreviews_) previews->Sweep(GetEngine().Now(), true);
}

void FavouriteListItem::SetPreview(const std::shared_ptr<const Platform::Texture>& texture) {
  // The sprite covers the whole texture with its pivot in the middle: the texture itself.
  if (image) image->sprite = texture;
  // A texture of 800 by 1000 gives 0.8; one without height would divide by zero, so the ratio
  // stays as it was.
  if (aspectRatioFitter && texture->height > 0)
    aspectRatioFitter->aspectRatio = static_cast<float>(texture->width) / static_cast<float>(texture->height);
}

void FavouriteListItem::OnMainButtonClick() {
  if (!favourite) {
    Log::Error("No favourite set to button.");
    return;
  }
  if (onOpen) {
    const auto open = onOpen;  // the call may change the row
    open(favourite);
    return;
  }
  if (!appController) return;
  // Height goes before width here, the reverse of the size text.
  appController->GoToContent(favourite->id, favourite->variationID, favourite->dimensions.y, favourite->dimensions.x);
}

}  // namespace Pelmora
