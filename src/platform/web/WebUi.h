#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Scene.h"
#include "platform/services/Texture.h"

namespace Pelmora::Platform::Web {

// The UI widgets of a scene as the page draws them over the room (web/page/pelmora-page.js),
// the way the desktop's painter does: every active, enabled widget with a screen rectangle in
// the order of the scene tree, a parent before its children, so what is made later lies on
// top. Each object gives its panels, button faces and pictures first, then its texts. A text
// is drawn in its own rectangle or its parent's: centred on a button, else stacked below the
// texts before it. Rectangles are in screen pixels, y down from the top.
class WebUi {
 public:
  // The scene's widgets as a JSON list for the page; pictures the page does not have yet are
  // handed to it first.
  std::string Describe(const Scene& scene, float screenHeight);
  // The page's id of `texture`, handed to the page first when it has not got it yet; 0 for a
  // texture without pixels.
  int TextureId(const std::shared_ptr<const Texture>& texture);

 private:
  struct Sent {
    std::weak_ptr<const Texture> source;
    const Texture* key = nullptr;
    std::uint64_t version = 0;
    int id = 0;
  };
  std::vector<Sent> sent_;
  int nextId_ = 1;
};

}  // namespace Pelmora::Platform::Web
