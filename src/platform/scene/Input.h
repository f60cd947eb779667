#pragma once

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"

namespace Pelmora::Platform {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position;  // screen pixels, origin bottom left
  TouchPhase phase = TouchPhase::Began;
};

// Back is the system back button (Escape on a desktop keyboard).
enum class Key {
  Back,
  Space,
  Return,
  Tab,
  Backspace,
  Left,
  Right,
  Up,
  Down,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Digit0,
  Digit1,
  Digit2,
  Digit3,
  Digit4,
  Digit5,
  Digit6,
  Digit7,
  Digit8,
  Digit9,
  Reload,  // F5 or Ctrl+R on a desktop keyboard
};

// Names as a person types them: "Space", "Return", "Back", "A", "7"; any case.
std::optional<Key> KeyFromName(std::string_view name);
std::string KeyName(Key key);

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

  // Keys go down and up in the order reported, one change a key a frame, so a key pressed and
  // released between two frames is down in one frame and up in the next.
  void QueueKeyDown(Key key) { queuedKeys_.push_back({key, true}); }
  void QueueKeyUp(Key key) { queuedKeys_.push_back({key, false}); }
  bool GetKey(Key key) const { return held_.count(key) != 0; }

  // The mouse wheel turned (or a touchpad swiped) over `position`: a positive `delta` pulls
  // what lies there up by that many screen points, as a finger dragging it up would.
  void QueueScroll(Vector2 position, float delta) { queuedScrolls_.push_back({position, delta}); }
  // This frame's scrolling: all that was queued before it, at the last position reported.
  float ScrollDelta() const { return scrollDelta_; }
  Vector2 ScrollPosition() const { return scrollPosition_; }

  // Reports of fingers, keys or the wheel that no frame has taken in yet.
  bool Pending() const { return !queued_.empty() || !queuedKeys_.empty() || !queuedScrolls_.empty(); }

  // Called by the frame loop at the start of each frame's input step.
  void ApplyQueued();

 private:
  std::vector<Touch> touches_;
  std::deque<Touch> queued_;
  struct KeyChange {
    Key key;
    bool down;
  };
  std::deque<KeyChange> queuedKeys_;
  std::set<Key> down_, up_, held_;
  struct Scroll {
    Vector2 position;
    float delta = 0;
  };
  std::vector<Scroll> queuedScrolls_;
  float scrollDelta_ = 0;
  Vector2 scrollPosition_;
};

}  // namespace Pelmora::Platform
