/*
 * Collects reports of fingers, keys and the wheel between frames and turns them into the state one
 * frame reads. Reports wait in three queues until ApplyQueued takes them in arrival order; a
 * finger or key that has already had its change this frame leaves the rest of its reports queued
 * for the next call. What the getters return therefore changes only when ApplyQueued runs. The two
 * key name functions stand apart from this and share one table, so a name from KeyName reads back
 * as the same key.
 */
#include "platform/scene/Input.h"

#include <algorithm>

#include "platform/text/TextFormat.h"

namespace Pelmora::Platform {

void Input::QueueTouches(const std::vector<Touch>& touches) {
  // A queued Stationary report would change nothing, yet Pending() would count it as input still
  // to be taken in.
  for (const Touch& touch : touches)
    if (touch.phase != TouchPhase::Stationary) queued_.push_back(touch);
}

void Input::ApplyQueued() {
  // Finished touches have had their one frame of being seen. They must go before the reset below,
  // which would turn them back into resting fingers.
  std::erase_if(touches_,
                [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (Touch& touch : touches_) touch.phase = TouchPhase::Stationary;

  // A finger whose phase began or ended this frame keeps its later reports for the next
  // frames; moves in between only carry the finger along.
  std::set<int> changed;
  std::deque<Touch> later;
  for (const Touch& event : queued_) {
    // Later moves wait too, so a finger's reports stay in order. Began, Moved, Ended in one batch
    // give Began in this frame; the next applies the move and then the release, and reads Ended.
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
          // By the next call the ended touch has been erased, so this press then adds a new one.
          later.push_back(event);
        } else {
          touches_.push_back(event);
        }
        changed.insert(event.fingerId);
        break;
      case TouchPhase::Moved:
        if (held != touches_.end()) {
          // The last of several moves wins; a move of a finger that is not down is dropped.
          held->position = event.position;
          held->phase = TouchPhase::Moved;
        }
        break;
      case TouchPhase::Ended:
      case TouchPhase::Canceled:
        if (held != touches_.end()) {
          // Cancel() queues no real position, so a canceled touch stays where it was last seen.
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

  // Down and up last a single frame, while held_ carries over until the key's release is applied.
  down_.clear();
  up_.clear();
  std::set<Key> changedKeys;
  std::deque<KeyChange> laterKeys;
  for (const KeyChange& change : queuedKeys_) {
    if (changedKeys.count(change.key)) {
      laterKeys.push_back(change);
      continue;
    }
    changedKeys.insert(change.key);
    if (change.down) {
      held_.insert(change.key);
      down_.insert(change.key);
    } else {
      held_.erase(change.key);
      up_.insert(change.key);
    }
  }
  queuedKeys_ = std::move(laterKeys);

  // Scrolling is never put off: deltas of 3 and -1 give 2 in this frame. Without new reports the
  // delta is 0 and the old position stays.
  scrollDelta_ = 0;
  for (const Scroll& scroll : queuedScrolls_) {
    scrollDelta_ += scroll.delta;
    scrollPosition_ = scroll.position;
  }
  queuedScrolls_.clear();
}

namespace {
struct NamedKey {
  Key key;
  const char* name;
};
constexpr NamedKey kKeyNames[] = {
    {Key::Back, "Back"},           {Key::Space, "Space"},   {Key::Return, "Return"}, {Key::Tab, "Tab"},
    {Key::Backspace, "Backspace"}, {Key::Left, "Left"},     {Key::Right, "Right"},   {Key::Up, "Up"},
    {Key::Down, "Down"},           {Key::Reload, "Reload"},
};
}  // namespace

std::optional<Key> KeyFromName(std::string_view name) {
  if (EqualsIgnoreCase(name, "Escape")) return Key::Back;
  if (EqualsIgnoreCase(name, "Enter")) return Key::Return;
  for (const auto& named : kKeyNames)
    if (EqualsIgnoreCase(name, named.name)) return named.key;
  if (name.size() == 1) {
    const char c = name[0];
    // Counts on the letters being consecutive in Key: 'c' is A + 2, which is C. The digits work
    // the same way.
    if (c >= 'a' && c <= 'z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'a'));
    if (c >= 'A' && c <= 'Z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'A'));
    if (c >= '0' && c <= '9') return static_cast<Key>(static_cast<int>(Key::Digit0) + (c - '0'));
  }
  return std::nullopt;
}

std::string KeyName(Key key) {
  for (const auto& named : kKeyNames)
    if (named.key == key) return named.name;
  const int k = static_cast<int>(key);
  if (k >= static_cast<int>(Key::A) && k <= static_cast<int>(Key::Z))
    return std::string(1, static_cast<char>('A' + (k - static_cast<int>(Key::A))));
  // What is left is taken for a digit, so a new key outside the letters and digits needs a row in
  // kKeyNames.
  return std::string(1, static_cast<char>('0' + (k - static_cast<int>(Key::Digit0))));
}

}  // namespace Pelmora::Platform
