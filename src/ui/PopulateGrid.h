#pragma once

#include <cstdint>

#include "platform/core/Weak.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {

// Fills its grid with copies of a template tile, each in a random opaque colour.
class PopulateGrid : public Platform::Component {
 public:
  PELMORA_CLONEABLE(PopulateGrid)

  // Settings.
  Platform::Handle<Platform::Object> prefab;  // must carry an image
  std::int32_t numberToCreate = 0;

  void Populate();

  void Remap(const Platform::RemapTable& table) override { prefab.Remap(table); }

 protected:
  void OnStart() override { Populate(); }
};

// Hue, saturation and value, each from 0 to 1, as an opaque colour.
Platform::Color ColorFromHsv(float hue, float saturation, float value);

}  // namespace Pelmora
