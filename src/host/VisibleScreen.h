#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/scene/Engine.h"

namespace Pelmora::Platform {
class WebView;
}

namespace Pelmora::Host {

// What the visitor sees on the current screen, as a command reads it to play the visitor and to
// report: plain values, so that whoever reads them needs nothing of the app's own classes.
class VisibleScreen {
 public:
  explicit VisibleScreen(Platform::Engine& engine) : engine_(engine) {}

  std::string SceneName() const { return engine_.CurrentSceneName(); }
  // A component of the current scene, for the host's own code and the tests.
  template <class T>
  T* Find() const {
    return engine_.CurrentScene() ? engine_.CurrentScene()->FindComponent<T>() : nullptr;
  }
  // The texts of the message panels of one type that show ("Error", "Warning").
  std::vector<std::string> Panels(const std::string& type) const;
  std::vector<std::string> Errors() const;
  std::vector<std::string> Warnings() const;
  bool ErrorShown() const { return !Errors().empty(); }

  // The AR screen has its content and loads nothing more.
  bool ContentArrived() const;
  // The artwork arrived, or an error shows and no load is at work any more (a variation that
  // fails leaves the product to load).
  bool LoadEnded() const;
  // The artwork on the wall waits for its full picture (a preview stands in for it).
  bool AwaitsFullPicture() const;

  // The info panel's lines that show text, in order, once the content arrived.
  std::vector<std::string> InfoLines() const;
  // The favourite toggle's state, on a screen that has one.
  std::optional<bool> Favourite() const;
  struct Placement {
    Platform::Vector3 position;
    float width = 0;  // metres
  };
  std::optional<Placement> Placed() const;
  // Every artwork on the AR view's wall, in the order it came there (those picked up left out).
  std::vector<Placement> Hanging() const;
  // The sizes the AR view offers (width and height in metres), smallest first; empty with one
  // size or while they are not known.
  std::vector<Platform::Vector2> Sizes() const;

  // The QR screen's camera preview once it shows a picture.
  struct Preview {
    int width = 0, height = 0;
    float aspectRatio = 0;
  };
  std::optional<Preview> CameraPreview() const;
  // Tells `read` the text of every code the QR screen reads while the connection lasts.
  Platform::ScopedConnection WatchCodes(std::function<void(const std::string&)> read) const;

  // The browser screen's page, on that screen.
  Platform::WebView* Page() const;

  // The favourites screen's rows, in the store's order, those scrolled out of view too.
  struct FavouriteRow {
    std::string key;
    std::string title;
    std::string picture;
  };
  std::optional<std::vector<FavouriteRow>> FavouriteRows() const;  // none: no favourites list here
  // The list's text for when it is empty, while it shows.
  std::optional<std::string> EmptyListText() const;

 private:
  Platform::Engine& engine_;
};

}  // namespace Pelmora::Host
