#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/AppController.h"
#include "app/ProcessState.h"
#include "messages/MessagePanels.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/text/Culture.h"

namespace Pelmora::Testing {

// Every test starts as a fresh process would: process-wide state at its start values, the
// invariant culture, a simulated clock at 60 frames a second and a capture of the log.
class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    ResetProcessState();
    Platform::Culture::SetCurrent(Platform::Culture::Invariant());
  }
  ~AppTest() override { ResetProcessState(); }

  Platform::Engine engine;
  Platform::LogCapture log;
};

// A scene with an app controller and, unless told otherwise, error and warning panels.
struct AppSceneOptions {
  bool panels = true;
  std::function<void(AppController&)> configure;
};

inline AppController& BuildAppScene(Platform::Scene& scene, const AppSceneOptions& options = {}) {
  auto& root = scene.CreateRoot("App");
  auto& controller = root.AddComponent<AppController>();
  if (options.panels)
    controller.messages = &CreateMessagePanels(root, {MessagePanelNames::kError, MessagePanelNames::kWarning});
  if (options.configure) options.configure(controller);
  return controller;
}

inline Platform::Object* Panel(Platform::Engine& engine, const std::string& type) {
  auto* scene = engine.CurrentScene();
  auto* registry = scene ? scene->Find(MessagePanelNames::kRegistry) : nullptr;
  return registry ? registry->FindChild(type) : nullptr;
}

inline std::string PanelText(Platform::Engine& engine, const std::string& type) {
  auto* panel = Panel(engine, type);
  return panel ? panel->FindChild(MessagePanelNames::kText)->GetComponent<Platform::Text>()->text : std::string();
}

inline bool PanelShown(Platform::Engine& engine, const std::string& type) {
  auto* panel = Panel(engine, type);
  return panel && panel->ActiveSelf();
}

}  // namespace Pelmora::Testing
