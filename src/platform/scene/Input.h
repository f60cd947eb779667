#pragma once

#include <set>
#include <vector>

#include "platform/core/Math.h"

namespace Pelmora::Platform {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position;  // screen pixels, origin bottom left
  TouchPhase phase = TouchPhase::Began;
};

enum class Key { Back, Space, Return };

// What the frame sees of touches and keys. The runner and the tests queue what the next
// frame will see; a frame with nothing queued has no touches and no key changes.
class Input {
 public:
  int TouchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& GetTouch(int index) const { return touches_.at(index); }
  bool GetKeyDown(Key key) const { return down_.count(key) != 0; }
  bool GetKeyUp(Key key) const { return up_.count(key) != 0; }

  void QueueTouches(std::vector<Touch> touches) { queuedTouches_ = std::move(touches); }
  void QueueKeyDown(Key key) { queuedDown_.insert(key); }
  void QueueKeyUp(Key key) { queuedUp_.insert(key); }

  // Called by the frame loop at the start of each frame's input step.
  void ApplyQueued();

 private:
  std::vector<Touch> touches_, queuedTouches_;
  std::set<Key> down_, up_, queuedDown_, queuedUp_;
};

}  // namespace Pelmora::Platform
