// Builds the app's screens from the installed headers and libraries, with no desktop service,
// and walks from the start scene to the favourites as a visitor's tap would.
#include <cstdio>

#include "app/screens/Screens.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Widgets.h"

int main() {
  using namespace Pelmora;
  Platform::Engine engine;
  ScreenConfig config;
  config.shop = "https://shop.example";
  AddAppScenes(engine.Catalogue(), config);
  engine.LoadScene(config.settings.startScene);
  engine.RunFrames(2);
  Platform::Object* tile = engine.CurrentScene()->Find(SceneObjects::kFavouritesButton);
  auto* button = tile ? tile->GetComponent<Platform::Button>() : nullptr;
  if (!button || !button->screenRect) {
    std::puts("no favourites tile laid out on the start scene");
    return 1;
  }
  const Platform::Vector2 centre{button->screenRect->x + button->screenRect->width / 2,
                                 button->screenRect->y + button->screenRect->height / 2};
  engine.GetInput().Press(0, centre);
  engine.Step();
  engine.GetInput().Release(0, centre);
  engine.RunFrames(3);
  std::printf("scene: %s\n", engine.CurrentSceneName().c_str());
  return engine.CurrentSceneName() == config.settings.favouritesScene ? 0 : 1;
}
