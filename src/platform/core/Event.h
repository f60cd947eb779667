#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Pelmora::Platform {

// Identifies one subscription; unsubscribing with it is safe at any time, also from inside
// the subscriber while the event is being raised.
struct Connection {
  std::size_t id = 0;
  explicit operator bool() const { return id != 0; }
};

// A subscriber list called synchronously in subscription order. Slots emptied during a raise
// are compacted once no raise is running. Copying an event copies no subscribers: the copy is
// a fresh event of the copied component.
template <class... Args>
class Event {
  struct State;

 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) : Event() {}
  Event& operator=(const Event&) { return *this; }

  Connection Subscribe(Handler handler) {
    const std::size_t id = ++state_->lastId;
    state_->slots.push_back({id, std::move(handler)});
    return {id};
  }

  void Unsubscribe(Connection connection) {
    for (auto& slot : state_->slots)
      if (slot.id == connection.id) slot.handler = nullptr;
    Compact();
  }

  void Clear() {
    for (auto& slot : state_->slots) slot.handler = nullptr;
    Compact();
  }

  bool Empty() const {
    for (const auto& slot : state_->slots)
      if (slot.handler) return false;
    return true;
  }

  // A raiser that stays usable when the event itself goes away during a raise, for an owner
  // that may be destroyed by one of the subscribers it calls first.
  std::function<void(Args...)> Raiser() const {
    return [state = state_](Args... args) { RaiseState(state, args...); };
  }

  // Subscribers added during the raise are not called by it. The state is held by a shared
  // pointer so that a subscriber that destroys the event's owner does not pull it away.
  void Raise(Args... args) const { RaiseState(state_, args...); }

 private:
  static void RaiseState(const std::shared_ptr<State>& held, Args... args) {
    auto state = held;
    const std::size_t count = state->slots.size();
    ++state->raising;
    for (std::size_t i = 0; i < count && i < state->slots.size(); ++i) {
      auto handler = state->slots[i].handler;
      if (handler) handler(args...);
    }
    --state->raising;
    CompactState(*state);
  }

  struct Slot {
    std::size_t id;
    Handler handler;
  };
  struct State {
    std::vector<Slot> slots;
    std::size_t lastId = 0;
    int raising = 0;
  };

  static void CompactState(State& state) {
    if (state.raising > 0) return;
    std::erase_if(state.slots, [](const Slot& s) { return !s.handler; });
  }
  void Compact() { CompactState(*state_); }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Unsubscribes when it goes out of scope, so a destroyed component never stays subscribed.
template <class... Args>
class ScopedConnection {
 public:
  ScopedConnection() = default;
  ScopedConnection(Event<Args...>& event, Connection connection) : event_(&event), connection_(connection) {}
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;
  ScopedConnection(ScopedConnection&& other) noexcept { *this = std::move(other); }
  ScopedConnection& operator=(ScopedConnection&& other) noexcept {
    Disconnect();
    event_ = std::exchange(other.event_, nullptr);
    connection_ = std::exchange(other.connection_, {});
    return *this;
  }
  ~ScopedConnection() { Disconnect(); }

  void Disconnect() {
    if (event_ && connection_) event_->Unsubscribe(connection_);
    event_ = nullptr;
    connection_ = {};
  }

 private:
  Event<Args...>* event_ = nullptr;
  Connection connection_;
};

}  // namespace Pelmora::Platform
