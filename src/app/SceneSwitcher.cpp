#include "app/SceneSwitcher.h"

#include "platform/scene/Engine.h"

namespace Pelmora {

void SceneSwitcher::OnFrame() {
  const Platform::Input& input = GetEngine().GetInput();
  if (input.GetKeyUp(keyCode)) GoToScene(targetScene);
  if (input.TouchCount() > 0 && input.GetTouch(0).phase == Platform::TouchPhase::Ended) GoToScene(targetScene);
}

void SceneSwitcher::SwitchScene() { GoToScene(targetScene); }

void SceneSwitcher::Reload() { GoToScene(GetEngine().CurrentSceneName()); }

// The engine's scene change logs "Destroying current scene." and "Loading scene: ", and is
// carried out once the frame's steps are done.
void SceneSwitcher::GoToScene(const std::optional<std::string>& scene) { GetEngine().LoadScene(scene.value_or("")); }

}  // namespace Pelmora
