#include <gtest/gtest.h>

#include <set>

#include "TestSupport.h"
#include "platform/desktop/cairo/UiPainter.h"
#include "platform/scene/Object.h"
#include "platform/ui/Widgets.h"

namespace Pelmora::Platform::Desktop {
namespace {

class UiPainterSpinner : public Testing::AppTest {};

// A spinner is an animation: what the painter is asked to draw changes with each of its steps
// while it shows, and not at all while it is hidden, so a window shows a still screen once.
TEST_F(UiPainterSpinner, ChangesThePictureEachStepWhileShownAndNeverWhileHidden) {
  Spinner* spinner = nullptr;
  engine.Catalogue().Add("Loading", [&](Scene& scene) {
    auto& object = scene.CreateRoot("Loader");
    spinner = &object.AddComponent<Spinner>();
    spinner->screenRect = Rect{440, 860, 200, 200};
  });
  engine.LoadScene("Loading");
  engine.Step();
  const Scene& scene = *engine.CurrentScene();

  std::set<std::uint64_t> seen{UiPainter::Fingerprint(scene)};
  std::set<int> steps{spinner->step};
  for (int frame = 0; frame < 60; ++frame) {  // one second
    engine.Step();
    seen.insert(UiPainter::Fingerprint(scene));
    steps.insert(spinner->step);
  }
  EXPECT_EQ(steps.size(), static_cast<std::size_t>(Spinner::kSpokes)) << "a turn a second";
  EXPECT_EQ(seen.size(), steps.size()) << "a picture a step, and no more";

  spinner->GetObject().SetActive(false);
  engine.Step();
  const std::uint64_t hidden = UiPainter::Fingerprint(scene);
  for (int frame = 0; frame < 60; ++frame) engine.Step();
  EXPECT_EQ(UiPainter::Fingerprint(scene), hidden);
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
