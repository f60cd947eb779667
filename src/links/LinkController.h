#pragma once

#include <map>
#include <optional>
#include <string>

#include "app/AppController.h"
#include "platform/core/Event.h"
#include "platform/scene/Component.h"
#include "platform/services/DeepLinks.h"

namespace Pelmora {

// Turns a content link (any absolute URL whose query names "id", and optionally
// "variationID", "height" and "width" in centimetres) into a content request.
class LinkController : public Platform::Component {
 public:
  PELMORA_CLONEABLE(LinkController)

  Platform::Handle<AppController> appController;
  std::optional<std::string> idParameter = "id";
  std::optional<std::string> variationIDParameter = "variationID";
  std::optional<std::string> heightParameter = "height";
  std::optional<std::string> widthParameter = "width";
  bool overrideGlobals = false;
  std::optional<std::string> debugUrl;

  // The parameter names shared by every link handler of the process; the first one created
  // fixes them.
  static inline std::optional<std::string> IdParameter;
  static inline std::optional<std::string> VariationIDParameter;
  static inline std::optional<std::string> HeightParameter;
  static inline std::optional<std::string> WidthParameter;
  static void ResetProcessState();

  void HandleLink(const std::string& url) { HandleLink(ParseUrl(url)); }
  void HandleLink(const Platform::QueryParameters& parameters);
  // Never fails: text that is no absolute URL gives an empty map.
  static Platform::QueryParameters ParseUrl(const std::string& url);
  void DeepLinkActivated(const Platform::QueryParameters& link) { HandleLink(link); }
  void LinkError(const std::string& error);

  void Remap(const Platform::RemapTable& table) override { appController.Remap(table); }

 protected:
  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;

 private:
  Platform::ScopedConnection deepLinks_;
};

}  // namespace Pelmora
