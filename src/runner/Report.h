#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/scene/Engine.h"

namespace Pelmora::Host {
class DesktopHost;
}

namespace Pelmora::Runner {

// The report a command prints of what the visitor sees, one line per item: the scene, the
// error and warning panels, the artwork's information, the favourite toggle, where the
// artwork hangs, the screenshots taken and the notices shown.
class Report {
 public:
  explicit Report(Host::DesktopHost& host) : host_(host) {}

  void AddScreenshot(std::string path) { screenshots_.push_back(std::move(path)); }
  // A screenshot was asked for and none was saved: the run failed.
  void ScreenshotNotSaved() { screenshotMissing_ = true; }
  // A run's own error, shown as the panels' are: the run failed.
  void AddError(std::string text) { errors_.push_back(std::move(text)); }
  // The artwork took another size and is now `width` metres wide.
  void Resized(float width) { resizedWidth_ = width; }
  // Why nothing was placed when the panels do not tell (the run gave up waiting).
  void NotPlacedBecause(std::string reason) { notPlacedReason_ = std::move(reason); }

  // Writes the report; gives the exit status: 0 with the artwork placed, no error shown and
  // every screenshot asked for saved, 1 otherwise.
  int Write(std::ostream& out) const;

 private:
  Host::DesktopHost& host_;
  std::vector<std::string> screenshots_;
  std::optional<std::string> notPlacedReason_;
  bool screenshotMissing_ = false;
  std::vector<std::string> errors_;
  std::optional<float> resizedWidth_;
};

// Prints `scene: NAME` on `out` after each frame that shows another scene than the frame before,
// as long as the connection lasts.
Platform::ScopedConnection PrintScenes(Platform::Engine& engine, std::ostream& out);

// A text that runs over several lines (a description with paragraphs) as one line, its runs
// of blanks joined into single blanks, and any other control character shown escaped
// (Platform::Printable), since the text comes from outside and goes to a terminal.
std::string OneLine(const std::string& text);

}  // namespace Pelmora::Runner
