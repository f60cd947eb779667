/*
 * Runs the current scene frame by frame and puts off what would pull objects away from running
 * code: destruction asked for during a frame waits in toDestroy_ until the component passes are
 * over. Those passes go through handles, so a component lost midway is skipped. The press state
 * carries over between frames to tell a tap from a drag.
 */
#include "platform/scene/Engine.h"

#include "platform/core/Log.h"
#include "platform/ui/Widgets.h"

namespace Pelmora::Platform {

Engine::Engine(std::unique_ptr<Clock> clock) : clock_(std::move(clock)) {}

Engine::~Engine() {
  if (scene_) scene_->DestroyRoots();
  scene_.reset();
}

void Engine::LoadScene(std::string name) {
  // A scene change is never carried out under the feet of the component that asked.
  if (!scene_) {
    SwitchScene(name);
    return;
  }
  // A later request replaces an earlier one that still waits.
  pendingScene_ = std::move(name);
}

void Engine::SwitchScene(const std::string& name) {
  pendingScene_.reset();
  if (scene_) {
    Log::Info("Destroying current scene.");
    scene_->DestroyRoots();
  }
  toDestroy_.clear();
  Log::Info("Loading scene: " + name);
  scene_ = std::make_unique<Scene>(name, this);
  if (const SceneBuilder* builder = catalogue_.Find(name)) {
    (*builder)(*scene_);
  } else {
    Log::Error("Scene '" + name + "' is not in the scene catalogue.");
  }
  scene_->Activate();
}

void Engine::ForEachComponent(const std::function<void(Component&)>& fn) {
  if (!scene_) return;
  // A snapshot, since a step may add or destroy components; one added during a pass is first seen
  // by the next pass.
  std::vector<Handle<Component>> all;
  for (auto* c : scene_->FindComponents<Component>()) all.emplace_back(c);
  for (auto& handle : all)
    if (Component* c = handle.get(); c && !c->destroyed_) fn(*c);
}

bool Engine::Step() {
  if (quit_) return false;
  if (pendingScene_) SwitchScene(*pendingScene_);
  inFrame_ = true;
  now_ = clock_->NextFrameTime();
  ++frame_;

  OnBeforeFrame.Raise();
  queue_.Drain();
  input_.ApplyQueued();
  UpdateUIPress();
  ForEachComponent([](Component& c) {
    if (c.created_ && !c.started_ && c.IsActiveAndEnabled()) {
      c.started_ = true;
      c.OnStart();
    }
  });
  // A component that became active during the pass above has not started, so its first OnFrame
  // waits for the next frame.
  ForEachComponent([](Component& c) {
    if (c.started_ && c.IsActiveAndEnabled()) c.OnFrame();
  });
  // Neither activity nor the enabled flag is checked: tasks of a disabled component go on.
  ForEachComponent([](Component& c) { c.tasks_.Poll(); });
  // Must come before the destruction below: with the flag still set, Destroy would only mark
  // again, and an object already marked would never go.
  inFrame_ = false;

  // Taken out of the member first, so that an object marked while others are being destroyed waits
  // for a later frame and does not disturb this loop.
  auto marked = std::move(toDestroy_);
  toDestroy_.clear();
  for (auto& handle : marked)
    if (Object* o = handle.get()) Destroy(*o);
  if (pendingScene_ && !quit_) SwitchScene(*pendingScene_);
  OnAfterFrame.Raise();
  return !quit_;
}

bool Engine::SceneSettled() const {
  if (pendingScene_ || !scene_) return !pendingScene_.has_value();
  for (const auto* c : scene_->FindComponents<Component>())
    if (c->created_ && !c->started_ && c->IsActiveAndEnabled()) return false;
  return true;
}

bool Engine::RunUntil(const std::function<bool()>& done, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    if (!Step()) return done();
    if (done()) return true;
  }
  return done();
}

void Engine::RunFrames(int frames) {
  for (int i = 0; i < frames && Step(); ++i) {
  }
}

void Engine::DestroyLater(Object& object) {
  if (object.markedForDestroy_) return;
  object.markedForDestroy_ = true;
  toDestroy_.emplace_back(&object);
}

void Engine::Destroy(Object& object) {
  if (inFrame_) {
    DestroyLater(object);
    return;
  }
  // Teardown comes first, while the object is still attached to its parent or scene; detaching
  // then gives up ownership and reset() deletes it.
  object.Teardown();
  if (Object* parent = object.Parent()) {
    parent->Detach(object).reset();
  } else if (Scene* scene = object.GetScene()) {
    scene->DetachRoot(object).reset();
  }
}

bool Engine::IsPointerOverUI() const {
  if (!scene_ || input_.TouchCount() == 0) return false;
  const Vector2 p = input_.GetTouch(0).position;
  for (auto* element : scene_->FindComponents<UiElement>(false))
    if (element->raycastTarget && element->screenRect && element->IsActiveAndEnabled() &&
        element->screenRect->Contains(p))
      return true;
  return false;
}

namespace {

// The element a touch at `p` lands on: the last drawn (the latest in the scene tree's order)
// of the active elements that take pointer input there.
UiElement* TopElementAt(const Scene& scene, Vector2 p) {
  // Each hit replaces the one before, so a panel drawn after a button wins where they overlap.
  UiElement* top = nullptr;
  for (auto* element : scene.FindComponents<UiElement>(false))
    if (element->raycastTarget && element->screenRect && element->IsActiveAndEnabled() &&
        element->screenRect->Contains(p))
      top = element;
  return top;
}

}  // namespace

void Engine::UpdateUIPress() {
  if (input_.TouchCount() == 0) {
    uiPressed_ = false;
    pressedButton_ = nullptr;
    return;
  }
  const Touch& touch = input_.GetTouch(0);
  if (touch.phase == TouchPhase::Began) {
    // Decided once per touch: it stays true when the finger slides off the element, until no touch
    // is left.
    uiPressed_ = IsPointerOverUI();
    // Null when the topmost element is not a button, so whatever covers a button also blocks its
    // tap.
    pressedButton_ = scene_ ? dynamic_cast<Button*>(TopElementAt(*scene_, touch.position)) : nullptr;
    pressedAt_ = touch.position;
    return;
  }
  // A finger carried off where it went down drags; it taps nothing, even back on its button
  // (a drag that scrolls a list carries the list's buttons along under the finger).
  const float dx = touch.position.x - pressedAt_.x, dy = touch.position.y - pressedAt_.y;
  // Compares squares to avoid a root: a move of (18, 24) gives 900, exactly the limit, and may
  // still tap; (19, 24) gives 937 and may not.
  if (dx * dx + dy * dy > kTapSlop * kTapSlop) pressedButton_ = nullptr;
  if (touch.phase == TouchPhase::Ended && pressedButton_) {
    // A click: pressed and released on the same button.
    Button* button = pressedButton_.get();
    pressedButton_ = nullptr;
    if (scene_ && TopElementAt(*scene_, touch.position) == button) button->Tap();
  } else if (touch.phase == TouchPhase::Canceled) {
    pressedButton_ = nullptr;
  }
}

}  // namespace Pelmora::Platform
