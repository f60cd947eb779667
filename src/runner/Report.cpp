/*
 * Turns the state of the running app into lines of text. Write reads the screen when it is called
 * and merges it with what the run recorded in the report beforehand, then derives the exit status
 * from both. PrintScenes works during the run instead, frame by frame.
 */
#include "runner/Report.h"

#include <cstdio>
#include <memory>
#include <ostream>

#include "host/DesktopHost.h"
#include "host/VisibleScreen.h"
#include "platform/text/Printable.h"

namespace Pelmora::Runner {

// A blank is only remembered, and written when a further character follows, so leading and
// trailing blanks vanish: " a \n\n b " gives "a b". Printable comes last, when line breaks and
// tabs are already blanks and are not escaped.
std::string OneLine(const std::string& text) {
  std::string line;
  bool blank = false;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (space) {
      blank = !line.empty();
      continue;
    }
    if (blank) line += ' ';
    blank = false;
    line += c;
  }
  return Platform::Printable(line);
}

// The handler keeps references to the engine and the stream, so both must outlive the connection.
Platform::ScopedConnection PrintScenes(Platform::Engine& engine, std::ostream& out) {
  // The event raises copies of its handlers: what was shown lives beside them.
  return engine.OnAfterFrame.Subscribe([&engine, &out, shown = std::make_shared<std::string>()] {
    if (engine.CurrentSceneName() == *shown) return;
    *shown = engine.CurrentSceneName();
    out << "scene: " << *shown << std::endl;
  });
}

int Report::Write(std::ostream& out) const {
  const Host::VisibleScreen screen(host_.GetEngine());
  out << "scene: " << OneLine(screen.SceneName()) << "\n";
  // Kept, unlike the warnings, because the exit status depends on it too.
  const auto errors = screen.Errors();
  for (const auto& text : errors) out << "error: " << OneLine(text) << "\n";
  for (const auto& text : errors_) out << "error: " << OneLine(text) << "\n";
  for (const auto& text : screen.Warnings()) out << "warning: " << OneLine(text) << "\n";
  for (const auto& line : screen.InfoLines()) out << "info: " << OneLine(line) << "\n";
  if (const auto favourite = screen.Favourite()) out << "favourite: " << (*favourite ? "on" : "off") << "\n";

  const auto placed = screen.Placed();
  if (placed) {
    // One line for each artwork on the wall, in the order they came; the selected one alone
    // when it is the only one.
    auto hanging = screen.Hanging();
    // With fewer than two hanging, the selected artwork is used, so a placed artwork has its line
    // even when the list is empty.
    if (hanging.size() < 2) hanging = {*placed};
    char line[160];
    for (const auto& artwork : hanging) {
      const Platform::Vector3 p = artwork.position;
      std::snprintf(line, sizeof line, "artwork: placed at (%.2f, %.2f, %.2f), %.2f m wide", p.x, p.y, p.z,
                    artwork.width);
      out << line << "\n";
    }
    if (resizedWidth_) {
      std::snprintf(line, sizeof line, "artwork: resized to %.2f m wide", *resizedWidth_);
      out << line << "\n";
    }
  } else if (notPlacedReason_) {
    out << "artwork: not placed (" << OneLine(*notPlacedReason_) << ")\n";
  } else {
    out << "artwork: not placed\n";
  }
  for (const auto& path : screenshots_) out << "screenshot: " << path << "\n";
  if (screenshotMissing_) out << "screenshot: not saved\n";
  for (const auto& notice : host_.Notices()) out << "notice: " << OneLine(notice) << "\n";
  out.flush();
  // Warnings and notices leave the status at 0, but an error gives 1 even with the artwork placed.
  return placed && errors.empty() && errors_.empty() && !screenshotMissing_ ? 0 : 1;
}

}  // namespace Pelmora::Runner
