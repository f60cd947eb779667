#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/FrameLoop.h"
#include "host/VisibleScreen.h"
#include "platform/core/Math.h"
#include "platform/scene/Input.h"

namespace Pelmora::Platform {
class Button;
}
namespace Pelmora {
class FavouriteListItem;
}

namespace Pelmora::Host {

class DesktopHost;

// Plays the visitor on a running host, for the scripted commands, the benchmarks and the tests.
// It acts only as a finger and the keys do, through the engine's input, and after each action
// runs frames until what the action asked for is done (the input taken in, a scene change
// carried out, the new scene laid out), never for a counted number of frames. Each wait ends
// after `timeoutSeconds` of real time, or when the app quits.
class Visitor {
 public:
  Visitor(DesktopHost& host, double timeoutSeconds, Pacing pacing = Pacing::AsFastAsWorkArrives);

  const VisibleScreen& Screen() const { return screen_; }

  // Told after every frame the visitor runs (a benchmark times them).
  void OnEachFrame(EachFrame eachFrame) { eachFrame_ = std::move(eachFrame); }

  // Frames until `done` holds; false when the time ran out or the app quit first.
  bool WaitFor(const std::function<bool()>& done, const EachFrame& eachFrame = {});
  RunEnd RunUntil(const std::function<bool()>& done, const EachFrame& eachFrame = {});
  // Until the input is taken in and the screen has settled.
  bool Settle();

  // Opens the app on its start scene, with `link` delivered as a deep link when given.
  bool Start(const std::optional<std::string>& link = std::nullopt);
  // Opens the app at its first scene, the splash, as a person starting it sees it.
  bool StartAtSplash();

  // A finger put down and lifted at a point given as fractions of the screen from its top left
  // corner (so 0.5,0.5 is the middle).
  bool Tap(Platform::Vector2 fraction);
  // The same at a point of the screen, in points from its bottom left corner.
  bool TapAt(Platform::Vector2 point);
  // A finger put down at `from`, moved through `through` a point a frame, and lifted at the
  // last of them (points of the screen from its bottom left corner).
  bool Drag(Platform::Vector2 from, const std::vector<Platform::Vector2>& through);
  bool PressKey(Platform::Key key);
  // Taps the shown button of that name in the middle of where it shows. False when none shows.
  bool TapButton(const std::string& name);

  // The AR view's favourite toggle switched on, answering yes to its question; true when it is
  // on (or was already).
  bool MarkFavourite();
  // Opens the AR view's size list once the artwork's sizes are known and taps the size of that
  // width and height (metres), then waits until the artwork has it.
  enum class SizeChoice { Chosen, NotSold, Failed };
  SizeChoice ChooseSize(Platform::Vector2 size);

  // Hangs one more artwork on the AR view's wall: favourite `row` (from 1) chosen in the list the
  // add button opens, or the artwork of a content link, as the AR view takes one in. Waits until
  // it hangs or its error shows; false when nothing was added (the wall full, or no such row).
  bool AddFavouriteToWall(std::size_t row);
  bool AddLinkToWall(const std::string& link);

  // Presses the AR view's screenshot button once the artwork's full picture is on the wall;
  // gives the files saved.
  std::vector<std::filesystem::path> TakeScreenshot();

  // Taps row `row` (from 1) of the favourites list, which opens its artwork, once the wheel
  // has scrolled it into view; false when there is no such row.
  bool OpenFavourite(std::size_t row);
  // Switches row `row`'s favourite off, answering yes.
  bool RemoveFavourite(std::size_t row);

  // The browser screen on `url`, or on the shop's web page, as the app's own link to its site
  // opens it.
  bool OpenWebPage(const std::optional<std::string>& url);

 private:
  bool Tap(Platform::Button& button);
  bool AnswerYes();
  // The row of favourite `row` (from 1), scrolled wholly into view with the wheel.
  FavouriteListItem* ShowFavourite(std::size_t row);

  DesktopHost& host_;
  Platform::Engine& engine_;
  double timeoutSeconds_;
  Pacing pacing_;
  VisibleScreen screen_;
  EachFrame eachFrame_;
};

}  // namespace Pelmora::Host
