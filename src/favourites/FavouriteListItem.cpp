#include "favourites/FavouriteListItem.h"

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/services/Http.h"

namespace Pelmora {

using Platform::Log;

void FavouriteListItem::Remap(const Platform::RemapTable& table) {
  appController.Remap(table);
  image.Remap(table);
  aspectRatioFitter.Remap(table);
  mainButton.Remap(table);
  favouriteButton.Remap(table);
}

void FavouriteListItem::OnStart() {
  if (Platform::Button* button = mainButton.get())
    mainButtonTap_ = button->onClick.AddListener([this] { OnMainButtonClick(); });
}

void FavouriteListItem::PopulateUI(const ListItem& shown) {
  ContentPtr record = shown.As<Content>();
  if (!record) {
    Log::Error("Item is not Content.");
    return;
  }
  favourite = record;
  Log::Info("Loading FavouriteListItem " + favourite->id.value_or("") + ", " + favourite->src.value_or(""));
  if (image) LoadImage(favourite->src.value_or(""));
  if (favouriteButton) favouriteButton->SetContent(favourite);
}

void FavouriteListItem::LoadImage(const std::string& url) { StartTask(LoadImageTask(url)); }

Platform::Task<> FavouriteListItem::LoadImageTask(std::string url) {
  Platform::HttpClient* http = HasEngine() ? GetEngine().GetServices().http.get() : nullptr;
  if (!http) {
    Log::Error("No network layer available.");
    co_return;
  }
  auto request = Platform::HttpRequest::GetTexture(url);
  request->SetRequestHeader("Accept", "image/*");
  co_await request->Send(*http);
  const auto& response = request->Response();
  if (response.Failed() || !response.texture) {
    Log::Error(response.error.empty() ? "The picture could not be read." : response.error);
    co_return;
  }
  SetPreview(response.texture);
}

void FavouriteListItem::SetPreview(const std::shared_ptr<const Platform::Texture>& texture) {
  // The sprite covers the whole texture with its pivot in the middle: the texture itself.
  if (image) image->sprite = texture;
  if (aspectRatioFitter && texture->height > 0)
    aspectRatioFitter->aspectRatio = static_cast<float>(texture->width) / static_cast<float>(texture->height);
}

void FavouriteListItem::OnMainButtonClick() {
  if (!favourite) {
    Log::Error("No favourite set to button.");
    return;
  }
  if (!appController) return;
  appController->GoToContent(favourite->id, favourite->variationID, favourite->dimensions.y, favourite->dimensions.x);
}

}  // namespace Pelmora
