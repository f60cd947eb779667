#pragma once

#include <deque>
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

// What the frame sees of touches and keys. The host reports what each finger does, in order,
// whenever it learns of it; a finger stays down across frames until it is released. Each frame
// applies at most one phase change a finger, so a press and a release that arrive between two
// frames still give Began, then Ended; a finger held still reads as Stationary.
class Input {
 public:
  int TouchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& GetTouch(int index) const { return touches_.at(index); }
  bool GetKeyDown(Key key) const { return down_.count(key) != 0; }
  bool GetKeyUp(Key key) const { return up_.count(key) != 0; }

  void Press(int fingerId, Vector2 position) { queued_.push_back({fingerId, position, TouchPhase::Began}); }
  void MoveTo(int fingerId, Vector2 position) { queued_.push_back({fingerId, position, TouchPhase::Moved}); }
  void Release(int fingerId, Vector2 position) { queued_.push_back({fingerId, position, TouchPhase::Ended}); }
  void Cancel(int fingerId) { queued_.push_back({fingerId, {}, TouchPhase::Canceled}); }
  // Each touch as what its finger did: Began presses, Moved moves, Ended releases, Canceled
  // cancels; Stationary changes nothing.
  void QueueTouches(const std::vector<Touch>& touches);

  void QueueKeyDown(Key key) { queuedDown_.insert(key); }
  void QueueKeyUp(Key key) { queuedUp_.insert(key); }

  // Called by the frame loop at the start of each frame's input step.
  void ApplyQueued();

 private:
  std::vector<Touch> touches_;
  std::deque<Touch> queued_;
  std::set<Key> down_, up_, queuedDown_, queuedUp_;
};

}  // namespace Pelmora::Platform
