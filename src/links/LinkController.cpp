/*
 * Takes links that arrive as deep links, as a debug address at start or from other controllers,
 * and asks the app for the content they name. A link reaches HandleLink as a map of query
 * parameters, whose names come from the process-wide statics or this component's own fields. A
 * link without an id ends in an error instead, while a missing size only becomes 0.
 */
#include "links/LinkController.h"

#include "app/Utils.h"
#include "messages/Dict.h"
#include "platform/core/Log.h"
#include "platform/text/LinkQuery.h"
#include "platform/text/TextFormat.h"

namespace Pelmora {

using Platform::Log;

void LinkController::ResetProcessState() {
  IdParameter.reset();
  VariationIDParameter.reset();
  HeightParameter.reset();
  WidthParameter.reset();
}

// The statics are filled only while unset, so names set by an earlier component stay until
// ResetProcessState clears them.
void LinkController::OnCreate() {
  if (!IdParameter) IdParameter = idParameter;
  if (!VariationIDParameter) VariationIDParameter = variationIDParameter;
  if (!HeightParameter) HeightParameter = heightParameter;
  if (!WidthParameter) WidthParameter = widthParameter;
}

void LinkController::OnStart() {
  deepLinks_ =
      Platform::DeepLinkReceiver::Subscribe([this](const Platform::QueryParameters& link) { DeepLinkActivated(link); });
  if (debugUrl && !debugUrl->empty()) HandleLink(ParseUrl(*debugUrl));
}

// The subscribed lambda holds this, so it must not outlive the component.
void LinkController::OnDestroy() { deepLinks_.Disconnect(); }

Platform::QueryParameters LinkController::ParseUrl(const std::string& url) { return Platform::ParseLinkQuery(url); }

void LinkController::HandleLink(const Platform::QueryParameters& parameters) {
  const auto idName = Utils::GetFirstDefined(IdParameter, idParameter, overrideGlobals);
  const auto variationName = Utils::GetFirstDefined(VariationIDParameter, variationIDParameter, overrideGlobals);
  const auto heightName = Utils::GetFirstDefined(HeightParameter, heightParameter, overrideGlobals);
  const auto widthName = Utils::GetFirstDefined(WidthParameter, widthParameter, overrideGlobals);
  auto lookup = [&](const std::optional<std::string>& name) -> std::optional<std::string> {
    if (!name) return std::nullopt;
    auto it = parameters.find(*name);
    return it == parameters.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  const auto id = lookup(idName);
  const auto variationID = lookup(variationName);
  const auto height = lookup(heightName);
  const auto width = lookup(widthName);

  // An empty id is refused like a missing one; the log shows each expected name with what the link
  // carried for it.
  if (!id || id->empty()) {
    Log::Error("Missing id-parameter in query string. Cannot handle url.");
    Log::Error(idName.value_or("") + ": " + id.value_or("") + ", " + variationName.value_or("") + ": " +
               variationID.value_or("") + ", " + heightName.value_or("") + ": " + height.value_or("") + ", " +
               widthName.value_or("") + ": " + width.value_or(""));
    LinkError(Dict::Error::INVALID_URL);
    return;
  }
  // A parsed 120 (centimetres) gives 1.2. An absent or unreadable size gives 0, and the request
  // still goes out.
  auto metres = [](const std::optional<std::string>& size) {
    return size ? Platform::ParseLinkSize(*size).value_or(0.0f) / 100 : 0.0f;
  };
  const float heightMetres = metres(height);
  const float widthMetres = metres(width);
  if (appController) appController->GoToContent(id, variationID, heightMetres, widthMetres);
}

void LinkController::LinkError(const std::string& error) {
  if (appController) appController->SetError(error, false);
}

}  // namespace Pelmora
