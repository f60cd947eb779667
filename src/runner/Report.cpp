#include "runner/Report.h"

#include <cstdio>
#include <ostream>

#include "ar/ARController.h"
#include "ar/ARUIController.h"
#include "favourites/FavouriteButton.h"
#include "host/DesktopHost.h"
#include "host/VisibleScreen.h"
#include "platform/ui/Widgets.h"

namespace Pelmora::Runner {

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
  return line;
}

int Report::Write(std::ostream& out) const {
  Platform::Engine& engine = host_.GetEngine();
  const Host::VisibleScreen screen(engine);
  out << "scene: " << engine.CurrentSceneName() << "\n";
  const auto errors = screen.Panels(MessagePanelNames::kError);
  for (const auto& text : errors) out << "error: " << OneLine(text) << "\n";
  for (const auto& text : screen.Panels(MessagePanelNames::kWarning)) out << "warning: " << OneLine(text) << "\n";

  auto* ar = screen.Find<ARController>();
  auto* info = screen.Find<InfoPanel>();
  if (ar && ar->GetContent() && info) {
    for (const auto* line : {&info->articleCode, &info->title, &info->dimensions, &info->description, &info->price})
      if (*line) out << "info: " << OneLine((*line)->text) << "\n";
  }
  if (auto* favourite = screen.Find<FavouriteButton>())
    out << "favourite: " << (favourite->IsOn() ? "on" : "off") << "\n";

  const bool placed = ar && ar->ContentPlaced() && ar->dynamicContent;
  if (placed) {
    const Platform::Object& artwork = ar->dynamicContent->GetObject();
    const Platform::Vector3 p = artwork.Position();
    char line[160];
    std::snprintf(line, sizeof line, "artwork: placed at (%.2f, %.2f, %.2f), %.2f m wide", p.x, p.y, p.z,
                  artwork.LossyScale().x);
    out << line << "\n";
  } else if (notPlacedReason_) {
    out << "artwork: not placed (" << *notPlacedReason_ << ")\n";
  } else {
    out << "artwork: not placed\n";
  }
  for (const auto& path : screenshots_) out << "screenshot: " << path << "\n";
  for (const auto& notice : host_.Notices()) out << "notice: " << notice << "\n";
  out.flush();
  return placed && errors.empty() ? 0 : 1;
}

}  // namespace Pelmora::Runner
