#include "platform/scene/Input.h"

#include <algorithm>

namespace Pelmora::Platform {

void Input::QueueTouches(const std::vector<Touch>& touches) {
  for (const Touch& touch : touches)
    if (touch.phase != TouchPhase::Stationary) queued_.push_back(touch);
}

void Input::ApplyQueued() {
  std::erase_if(touches_,
                [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (Touch& touch : touches_) touch.phase = TouchPhase::Stationary;

  // A finger whose phase began or ended this frame keeps its later reports for the next
  // frames; moves in between only carry the finger along.
  std::set<int> changed;
  std::deque<Touch> later;
  for (const Touch& event : queued_) {
    if (changed.count(event.fingerId)) {
      later.push_back(event);
      continue;
    }
    auto held =
        std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == event.fingerId; });
    switch (event.phase) {
      case TouchPhase::Began:
        if (held != touches_.end()) {
          // A new press of a finger still down ends the old touch first.
          held->phase = TouchPhase::Ended;
          later.push_back(event);
        } else {
          touches_.push_back(event);
        }
        changed.insert(event.fingerId);
        break;
      case TouchPhase::Moved:
        if (held != touches_.end()) {
          held->position = event.position;
          held->phase = TouchPhase::Moved;
        }
        break;
      case TouchPhase::Ended:
      case TouchPhase::Canceled:
        if (held != touches_.end()) {
          if (event.phase == TouchPhase::Ended) held->position = event.position;
          held->phase = event.phase;
          changed.insert(event.fingerId);
        }
        break;
      case TouchPhase::Stationary:
        break;
    }
  }
  queued_ = std::move(later);

  down_ = std::move(queuedDown_);
  queuedDown_.clear();
  up_ = std::move(queuedUp_);
  queuedUp_.clear();
}

}  // namespace Pelmora::Platform
