#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport.h"
#include "platform/desktop/cairo/UiPainter.h"
#include "platform/scene/Object.h"
#include "platform/ui/Widgets.h"
#include "support/TempFolder.h"

namespace Pelmora::Platform::Desktop {
namespace {

constexpr Vector2 kScreen{1080, 1920};
constexpr Rect kButton{340, 860, 400, 200};  // the screen's middle, 400 x 200
constexpr std::uint32_t kDark = 0x19191e;    // a label's ink on a light face
constexpr std::uint32_t kWhite = 0xffffff;

// A button with a wide label in the middle of the screen, painted at the screen's size, its
// icons from a theme of our own: one square icon, drawn in the grey of a symbolic icon, so that
// what the painter shows of it is its colour, not the file's.
class UiPainterIcon : public Testing::AppTest {
 protected:
  UiPainterIcon() {
    std::filesystem::create_directories(temp.Path() / "theme" / "actions");
    std::ofstream(temp.Path() / "theme" / "actions" / "square-symbolic.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
           R"(<rect x="2" y="2" width="12" height="12" fill="#2e3436"/></svg>)";
    // Beside the theme, where no name of an icon may reach.
    std::ofstream(temp.Path() / "outside.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)"
                                                  R"(<rect width="16" height="16"/></svg>)";
    engine.Catalogue().Add("Buttons", [this](Scene& scene) {
      auto& object = scene.CreateRoot("Button");
      button = &object.AddComponent<Button>();
      button->screenRect = kButton;
      object.AddChild("Label").AddComponent<Text>().text = "WWWWWWWW";
    });
    engine.LoadScene("Buttons");
    engine.Step();
  }
  void Paint() {
    image.Resize(static_cast<int>(kScreen.x), static_cast<int>(kScreen.y));
    std::fill(image.pixels.begin(), image.pixels.end(), 0xffffffff);  // no ink beside the button's round ends
    painter.Paint(*engine.CurrentScene(), kScreen, image);
  }
  std::uint32_t At(int x, int y) const { return image.At(x, y) & 0xffffff; }
  // Within a few steps of `colour`, as an edge blended with the face is not.
  bool Shows(int x, int y, std::uint32_t colour) const {
    const std::uint32_t p = At(x, y);
    for (int shift : {16, 8, 0})
      if (std::abs(static_cast<int>(p >> shift & 0xff) - static_cast<int>(colour >> shift & 0xff)) > 4) return false;
    return true;
  }
  // The longest run of `colour` along row y between x0 and x1, and where it starts.
  std::pair<int, int> LongestRun(int y, int x0, int x1, std::uint32_t colour) const {
    std::pair<int, int> longest{0, -1};
    for (int x = x0, run = 0; x < x1; ++x) {
      run = Shows(x, y, colour) ? run + 1 : 0;
      if (run > longest.first) longest = {run, x - run + 1};
    }
    return longest;
  }
  // Pixels of ink (a letter's, blended edges included) on the light face.
  int InkIn(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Inked(x, y);
    return n;
  }
  bool Inked(int x, int y) const { return (At(x, y) >> 8 & 0xff) < 128; }

  Testing::TempFolder temp;
  UiPainter painter{{temp.Path() / "theme"}};
  Button* button = nullptr;
  ArgbImage image;
};

// The button's box on the picture, y down: x 340..740, y 860..1060; its middle row is 960.
TEST_F(UiPainterIcon, AnIconIsDrawnInTheLabelsColourWhereTheButtonPlacesIt) {
  using Placement = Button::IconPlacement;
  struct Case {
    const char* what;
    Placement placement;
    std::optional<Rgba> face;
    int iconX, iconY;      // a point inside the icon's square
    std::uint32_t colour;  // what it shows there
  } cases[] = {
      // 100 px square in the middle.
      {"in place of the label", Placement::InsteadOfLabel, std::nullopt, 540, 960, kDark},
      {"in place of the label, on a dark face", Placement::InsteadOfLabel, Rgba{0.1f, 0.2f, 0.5f, 1}, 540, 960, kWhite},
      // 72 px square in the upper part, from 896 down.
      {"above the label", Placement::AboveLabel, std::nullopt, 540, 925, kDark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    button->icon = "square-symbolic";
    button->iconPlacement = c.placement;
    button->face = c.face;
    Paint();
    EXPECT_TRUE(Shows(c.iconX, c.iconY, c.colour)) << std::hex << At(c.iconX, c.iconY);
    // A filled square: a solid run across it, where a letter has only thin strokes.
    EXPECT_GT(LongestRun(c.iconY, 340, 740, c.colour).first, 40);
  }
  // In place of the label, no letter shows beside the icon along the middle row.
  button->iconPlacement = Placement::InsteadOfLabel;
  button->face.reset();
  Paint();
  EXPECT_EQ(InkIn(350, 930, 480, 990), 0);
  EXPECT_EQ(InkIn(600, 930, 730, 990), 0);
  // Above the label, the label's letters show under the icon.
  button->iconPlacement = Placement::AboveLabel;
  Paint();
  EXPECT_GT(InkIn(340, 985, 740, 1050), 200);
}

// Before the label, the icon leads: the row's first ink is the square's solid run, and the
// label's letters follow it.
TEST_F(UiPainterIcon, AnIconBeforeTheLabelLeadsItInTheMiddleOfTheButton) {
  button->icon = "square-symbolic";
  button->iconPlacement = Button::IconPlacement::BeforeLabel;
  Paint();
  const auto [run, from] = LongestRun(960, 340, 740, kDark);
  EXPECT_GT(run, 30);
  int firstInk = -1;
  for (int x = 340; x < 740 && firstInk < 0; ++x)
    if (Inked(x, 960)) firstInk = x;
  EXPECT_EQ(firstInk, from);
  EXPECT_GT(InkIn(from + run + 10, 930, 740, 990), 200) << "no label after the icon";
  // The two together sit in the middle: as much room on the left as on the right.
  int lastInk = -1;
  for (int y = 930; y < 990; ++y)
    for (int x = 340; x < 740; ++x)
      if (Inked(x, y)) lastInk = std::max(lastInk, x);
  EXPECT_NEAR(firstInk - 340, 740 - lastInk, 24);
}

// An icon the theme does not have, or a name that reaches out of it, shows the label instead,
// with one warning for it however often the screen is painted.
TEST_F(UiPainterIcon, AMissingIconShowsTheLabelAndIsWarnedAboutOnce) {
  for (const char* name : {"no-such-symbolic", "../../outside", "../outside"}) {
    SCOPED_TRACE(name);
    log.Clear();
    button->icon = name;
    button->iconPlacement = Button::IconPlacement::InsteadOfLabel;
    Paint();
    Paint();
    // The label's letters reach out of where an icon would be.
    EXPECT_GT(InkIn(350, 930, 480, 990), 100);
    EXPECT_LT(LongestRun(960, 340, 740, kDark).first, 40) << "something filled was drawn";
    EXPECT_EQ(log.Texts(LogLevel::Warning).size(), 1u);
  }
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
