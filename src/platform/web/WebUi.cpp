/*
 * Describes the scene's active widgets to the page as a JSON list. Describe walks the object tree
 * depth first, adding an object's panels, buttons and pictures, then its texts, then its children,
 * so a parent's entries come before its children's. Pictures are named by ids from TextureId,
 * which sends pixels to the page just when a texture is new or its version has changed, and
 * remembers in sent_ what the page holds.
 */
#include "platform/web/WebUi.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/scene/Object.h"
#include "platform/ui/Widgets.h"
#include "platform/web/Browser.h"

namespace Pelmora::Platform::Web {
namespace {

using Json = nlohmann::json;

// Gives the first active element with a rectangle on this object, or null; ancestors are not
// searched.
const UiElement* RectOwner(const Object& object) {
  for (const auto& c : object.Components())
    if (auto* e = dynamic_cast<const UiElement*>(c.get()); e && e->screenRect && e->IsActiveAndEnabled()) return e;
  return nullptr;
}

Json Box(const Rect& r, float screenHeight) {
  // Moves the origin from bottom left to top left: with a screen height of 800, a box at y 100 and
  // 50 high gets its top at 650.
  return Json::array({r.x, screenHeight - (r.y + r.height), r.width, r.height});
}

Json Colour(const Rgba& c) { return Json::array({c.r, c.g, c.b, c.a}); }

}  // namespace

int WebUi::TextureId(const std::shared_ptr<const Texture>& texture) {
  // The page lets go of pictures the app no longer has: each visit to the QR screen makes its
  // camera a texture of its own.
  std::erase_if(sent_, [](const Sent& s) {
    // Dead entries must go before the search below, which compares addresses: a new texture may be
    // allocated where a dead one was and would pass for it.
    if (!s.source.expired()) return false;
    pelmora_browser_texture(s.id, nullptr, 0, 0);
    return true;
  });
  for (auto& s : sent_) {
    if (s.key != texture.get()) continue;
    // A texture changed in place keeps its id, and its pixels are sent again once per new version.
    if (s.version == texture->version) return s.id;
    s.version = texture->version;
    pelmora_browser_texture(s.id, texture->rgba.data(), texture->width, texture->height);
    return s.id;
  }
  // Returns 0, which callers take as no picture, when the pixels do not fill the stated size: 2 x
  // 2 needs at least 16 bytes.
  if (texture->width <= 0 || texture->height <= 0 ||
      texture->rgba.size() < static_cast<std::size_t>(texture->width) * texture->height * 4)
    return 0;
  const int id = nextId_++;
  sent_.push_back({texture, texture.get(), texture->version, id});
  pelmora_browser_texture(id, texture->rgba.data(), texture->width, texture->height);
  return id;
}

std::string WebUi::Describe(const Scene& scene, float screenHeight) {
  Json list = Json::array();
  // A lambda cannot call itself by name, so it receives itself as `self`.
  auto describe = [&](auto&& self, const Object& object) -> void {
    // Leaving here hides the object's whole subtree, not just its own widgets.
    if (!object.ActiveSelf()) return;
    for (const auto& c : object.Components()) {
      const auto* element = dynamic_cast<const UiElement*>(c.get());
      if (!element || !element->IsActiveAndEnabled() || !element->screenRect || dynamic_cast<const Text*>(element))
        continue;
      const Json box = Box(*element->screenRect, screenHeight);
      if (const auto* panel = dynamic_cast<const Rectangle*>(element)) {
        list.push_back({{"k", "panel"}, {"box", box}, {"colour", Colour(panel->colour)}});
      } else if (const auto* button = dynamic_cast<const Button*>(element)) {
        list.push_back({{"k", "button"}, {"box", box}, {"on", button->interactable}});
      } else {
        std::shared_ptr<const Texture> texture;
        if (const auto* sprite = dynamic_cast<const Image*>(element)) texture = sprite->sprite;
        if (const auto* raw = dynamic_cast<const RawImage*>(element)) texture = raw->texture;
        const int id = texture ? TextureId(texture) : 0;
        if (id == 0) continue;
        // A z rotation of 90 degrees becomes a turn of about -1.571 radians. A negative scale is
        // passed on as a flip of that axis.
        Json picture{{"k", "picture"},
                     {"box", box},
                     {"texture", id},
                     // A camera's picture replaced in place is drawn again.
                     {"version", texture->version},
                     {"size", Json::array({texture->width, texture->height})},
                     // Counter-clockwise with y up is clockwise-negative with y down.
                     {"turn", -object.localRotation.EulerAngles().z * M_PI / 180},
                     {"flip", Json::array({object.localScale.x < 0, object.localScale.y < 0})}};
        if (const auto* fitter = object.GetComponent<AspectRatioFitter>())
          picture["fit"] = Json::array({static_cast<int>(fitter->mode), fitter->aspectRatio});
        list.push_back(std::move(picture));
      }
    }
    for (const auto& c : object.Components()) {
      const auto* text = dynamic_cast<const Text*>(c.get());
      if (!text || !text->IsActiveAndEnabled() || text->text.empty()) continue;
      const Object* parent = object.Parent();
      // A text without a rectangle borrows one from its direct parent, and is left out if there is
      // none.
      const UiElement* owner = text->screenRect ? text : (parent ? RectOwner(*parent) : nullptr);
      if (!owner) continue;
      // When the borrowed rectangle is a button's, the text is centred and dark, and its "on"
      // follows the button's interactable.
      const auto* button = dynamic_cast<const Button*>(owner);
      Json entry{{"k", "text"},
                 {"box", Box(*owner->screenRect, screenHeight)},
                 {"text", text->text},
                 {"size", text->fontSize},
                 {"centred", text->centred || button},
                 {"dark", button != nullptr},
                 {"on", !button || button->interactable}};
      // Texts without a rectangle of their own stack in their parent's, one under another.
      if (!text->screenRect && !entry["centred"].get<bool>()) {
        // The parent's address serves purely as a group key, equal for texts that share a parent.
        // It cannot be null here, since the rectangle came from that parent.
        entry["stack"] = reinterpret_cast<std::uintptr_t>(parent);
        // When the stack is taller than its panel, this text gives up its last lines.
        if (text->yieldsLines) entry["yields"] = true;
      }
      list.push_back(std::move(entry));
    }
    for (const auto& child : object.Children()) self(self, *child);
  };
  for (const auto& root : scene.Roots()) describe(describe, *root);
  return list.dump();
}

}  // namespace Pelmora::Platform::Web
