#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/screens/Screens.h"
#include "messages/Dict.h"
#include "platform/desktop/cairo/UiPainter.h"
#include "platform/desktop/room/SimulatedScreen.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {
namespace {

using Platform::Rect;
using Platform::ScreenOrientation;
using Platform::Vector2;

// The start scene's three ways in, on a screen that may turn.
class StartSceneTest : public Testing::AppTest {
 protected:
  StartSceneTest() {
    engine.GetServices().screen = screen;
    AddAppScenes(engine.Catalogue(), config);
    engine.LoadScene(config.settings.startScene);
    engine.RunFrames(2);
  }
  Rect RectOf(const char* name) {
    return *engine.CurrentScene()->Find(name)->GetComponent<Platform::Button>()->screenRect;
  }
  static Vector2 Centre(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
  void Tap(Vector2 at) {
    engine.GetInput().Press(0, at);
    engine.Step();
    engine.GetInput().Release(0, at);
    engine.RunFrames(2);
  }

  ScreenConfig config;
  std::shared_ptr<Platform::Desktop::SimulatedScreen> screen = std::make_shared<Platform::Desktop::SimulatedScreen>();
};

constexpr const char* kWays[] = {SceneObjects::kWebPageButton, SceneObjects::kQRButton,
                                 SceneObjects::kFavouritesButton};

// Square tiles side by side, left to right, each inside the screen; the grid's side is its
// width over three less one spacing.
void ExpectTilesOn(const std::vector<Rect>& tiles, float screenWidth, float screenHeight) {
  const float side = (screenWidth - 120) / 3 - 30;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    SCOPED_TRACE(kWays[i]);
    const Rect& r = tiles[i];
    EXPECT_FLOAT_EQ(r.width, side);
    EXPECT_FLOAT_EQ(r.height, side);
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.width, screenWidth);
    EXPECT_LE(r.y + r.height, screenHeight);
    if (i > 0) {
      EXPECT_FLOAT_EQ(r.x, tiles[i - 1].x + side + 30);
      EXPECT_FLOAT_EQ(r.y, tiles[i - 1].y);
    }
  }
}

TEST_F(StartSceneTest, TheWaysInAreTilesSizedToTheScreenAndLaidOutAgainWhenItTurns) {
  std::vector<Rect> portrait;
  for (const char* way : kWays) portrait.push_back(RectOf(way));
  ExpectTilesOn(portrait, 1080, 1920);

  screen->SetOrientation(ScreenOrientation::LandscapeLeft);
  engine.Step();
  std::vector<Rect> landscape;
  for (const char* way : kWays) landscape.push_back(RectOf(way));
  ExpectTilesOn(landscape, 1920, 1080);
  EXPECT_GT(landscape[0].width, portrait[0].width);
}

TEST_F(StartSceneTest, ATapOnEachTileWhereItIsLeadsItsWayInWhicheverWayTheScreenStands) {
  struct Case {
    ScreenOrientation orientation;
    const char* tile;
    std::string scene;
  };
  const Case cases[] = {
      {ScreenOrientation::Portrait, SceneObjects::kWebPageButton, config.settings.browserScene},
      {ScreenOrientation::Portrait, SceneObjects::kQRButton, config.settings.qrScene},
      {ScreenOrientation::Portrait, SceneObjects::kFavouritesButton, config.settings.favouritesScene},
      {ScreenOrientation::LandscapeRight, SceneObjects::kQRButton, config.settings.qrScene},
      {ScreenOrientation::LandscapeRight, SceneObjects::kFavouritesButton, config.settings.favouritesScene},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tile);
    screen->SetOrientation(c.orientation);
    engine.LoadScene(config.settings.startScene);
    engine.RunFrames(2);
    const Rect tile = RectOf(c.tile);
    // Beside the tile (in the gap after it) nothing happens.
    Tap({tile.x + tile.width + 15, tile.y + tile.height / 2});
    EXPECT_EQ(engine.CurrentSceneName(), config.settings.startScene);
    Tap(Centre(tile));
    EXPECT_EQ(engine.CurrentSceneName(), c.scene);
  }
}

// What the window shows is where the taps land: each tile is painted in its rectangle, the gap
// between two is not.
TEST_F(StartSceneTest, TheTilesArePaintedWhereTheyTakeTaps) {
  for (const auto orientation : {ScreenOrientation::Portrait, ScreenOrientation::LandscapeLeft}) {
    screen->SetOrientation(orientation);
    engine.Step();
    const Vector2 size{static_cast<float>(screen->Width()), static_cast<float>(screen->Height())};
    Platform::Desktop::ArgbImage image;
    image.Resize(static_cast<int>(size.x / 2), static_cast<int>(size.y / 2));
    std::fill(image.pixels.begin(), image.pixels.end(), 0xff000000);
    Platform::Desktop::UiPainter painter;
    painter.Paint(*engine.CurrentScene(), size, image);
    // A screen point (y up) as a pixel of the half-size picture (y down).
    auto pixel = [&](float x, float y) {
      return image.pixels[std::size_t((size.y - y) / 2) * image.width + std::size_t(x / 2)] & 0xffffff;
    };
    for (const char* way : kWays) {
      SCOPED_TRACE(way);
      const Rect tile = RectOf(way);
      // Inside the card's face, beside its icon and above its label.
      const std::uint32_t face = pixel(tile.x + tile.width * 0.2f, tile.y + tile.height * 0.9f);
      EXPECT_GT(face & 0xff, 200u) << std::hex << face;
      EXPECT_EQ(pixel(tile.x + tile.width + 15, tile.y + tile.height / 2), 0u);
    }
  }
}

// The start screen greets with the shop's name, the settings' or else the dictionary's, and a
// welcome in the visitor's language.
TEST_F(StartSceneTest, TheShopGreetsByTheNameTheSettingsGiveAndWelcomesInTheVisitorsLanguage) {
  struct Case {
    std::string shopName;
    Language language;
    std::string shows;
  } cases[] = {
      {"", Language::NL, Dict::GetHumanReadable(Dict::Label::SHOP_NAME, Language::NL)},
      {"", Language::EN, Dict::GetHumanReadable(Dict::Label::SHOP_NAME, Language::EN)},
      {"Galerie Noord", Language::NL, "Galerie Noord"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows + " in " + LanguageName(c.language));
    ScreenConfig greeting;
    greeting.settings.shopName = c.shopName;
    greeting.settings.language = c.language;
    Platform::Engine own;
    AddAppScenes(own.Catalogue(), greeting);
    own.LoadScene(greeting.settings.startScene);
    own.RunFrames(1);
    auto text = [&](const char* name) { return own.CurrentScene()->Find(name)->GetComponent<Platform::Text>()->text; };
    EXPECT_EQ(text(SceneObjects::kShopName), c.shows);
    EXPECT_EQ(text(SceneObjects::kWelcomeLine), Dict::GetHumanReadable(Dict::Label::WELCOME, c.language));
    EXPECT_NE(text(SceneObjects::kWelcomeLine), Dict::Label::WELCOME);
  }
}

}  // namespace
}  // namespace Pelmora
