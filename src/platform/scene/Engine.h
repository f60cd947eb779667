#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Event.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/core/Task.h"
#include "platform/scene/Input.h"
#include "platform/scene/Scene.h"
#include "platform/services/Services.h"

namespace Pelmora::Platform {

class Button;

// The host: the scene catalogue, the current scene and the frame loop on the main thread.
// Each frame (Step), in order:
//   1. a scene change asked for between frames is carried out;
//   2. the frame's time is taken from the clock;
//   3. the before-frame hook (a host drains its toolkit, pulls camera frames);
//   4. finished background work is delivered (HTTP, decoding, QR, 3D import);
//   5. this frame's input is applied, and a touch that ends on the button it began on taps it;
//   6. first-frame steps of the components that have none yet;
//   7. every-frame steps;
//   8. tasks whose wait is over are resumed;
//   9. what was marked for destruction is destroyed;
//  10. a scene change asked for during the frame is carried out;
//  11. the after-frame hook (a window draws).
// Host::Run (host/FrameLoop.h) is the loop around it that every host run uses.
class Engine final : public FrameClock {
 public:
  explicit Engine(std::unique_ptr<Clock> clock = std::make_unique<SimulatedClock>());
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  SceneCatalogue& Catalogue() { return catalogue_; }
  Scene* CurrentScene() const { return scene_.get(); }
  std::string CurrentSceneName() const { return scene_ ? scene_->Name() : std::string(); }

  // Destroys every root object of the current scene (logging "Destroying current scene."),
  // then loads `name` from the catalogue (logging "Loading scene: " and the name). With a
  // scene running, it is carried out once the current frame's steps are done (or before the
  // next frame when asked between frames); the first scene loads at once.
  void LoadScene(std::string name);

  // No scene change waits, and every active component of the current scene has had its
  // first-frame step (so a frame has laid the scene out): what a driver of the app waits for
  // before its next action.
  bool SceneSettled() const;

  // Runs one frame; false once the app has quit.
  bool Step();
  // Runs frames until `done` holds (checked after each frame) or `maxFrames` ran; true when
  // `done` held.
  bool RunUntil(const std::function<bool()>& done, int maxFrames);
  void RunFrames(int frames);

  // Time of the current frame in seconds since the start.
  double Now() const override { return now_; }
  std::uint64_t FrameNumber() const override { return frame_; }
  float Time() const { return static_cast<float>(now_); }
  bool InFrame() const { return inFrame_; }

  // Raised at the start of each frame, ahead of delivering finished work: where a host drains
  // its toolkit's main context and pulls camera frames, so what they yield is seen this frame.
  Event<> OnBeforeFrame;
  // Raised once the frame's steps, destruction and scene change are done: where a window draws.
  Event<> OnAfterFrame;

  Input& GetInput() { return input_; }
  MainThreadQueue& Queue() { return queue_; }
  Services& GetServices() { return services_; }

  // Destroys the object with its subtree: at the end of the frame when asked during one, at
  // once otherwise (a host or test driving the scene from outside the frame loop).
  void Destroy(Object& object);
  // Destroys the object with its subtree at the end of this frame, or of the next one when
  // asked between frames: never under the feet of the code that asked, wherever it runs.
  void DestroyLater(Object& object);

  void Quit() { quit_ = true; }
  bool QuitRequested() const { return quit_; }

  // The UI event system's view of the pointer: over an active UI element that takes pointer
  // input, or pressing on one since its touch began. A touch that begins and ends on the same
  // button, with nothing drawn over it there, taps it.
  bool IsPointerOverUI() const;
  bool IsUISelected() const { return uiPressed_; }
  // How far (screen points) a finger may move between press and release for a tap.
  static constexpr float kTapSlop = 30;

 private:
  void SwitchScene(const std::string& name);
  void ForEachComponent(const std::function<void(Component&)>& fn);
  void UpdateUIPress();

  std::unique_ptr<Clock> clock_;
  SceneCatalogue catalogue_;
  std::unique_ptr<Scene> scene_;
  std::optional<std::string> pendingScene_;
  std::vector<Handle<Object>> toDestroy_;
  Input input_;
  MainThreadQueue queue_;
  Services services_;
  double now_ = 0;
  std::uint64_t frame_ = 0;
  bool inFrame_ = false;
  bool quit_ = false;
  bool uiPressed_ = false;
  Handle<Button> pressedButton_;  // where the current touch began, when that is a button
  Vector2 pressedAt_;
};

}  // namespace Pelmora::Platform
