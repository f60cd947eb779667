#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Pelmora::Platform {

namespace Detail {

// What a connection needs of an event's subscriber list, whatever the event's arguments.
class EventSlots {
 public:
  virtual ~EventSlots() = default;
  virtual void Remove(std::size_t id) = 0;
};

}  // namespace Detail

// The one handle to a subscription: it unsubscribes when it goes or on Disconnect, and holds
// only a weak reference to the event's subscriber list, so the event may go first. Safe at
// any time, also from inside the subscriber while the event is being raised. A copy starts
// unsubscribed, as a copied event starts without subscribers, so components that hold one
// stay copyable.
class [[nodiscard]] ScopedConnection {
 public:
  ScopedConnection() = default;
  ScopedConnection(std::weak_ptr<Detail::EventSlots> slots, std::size_t id) : slots_(std::move(slots)), id_(id) {}
  ScopedConnection(const ScopedConnection&) : ScopedConnection() {}
  ScopedConnection& operator=(const ScopedConnection&) = delete;
  ScopedConnection(ScopedConnection&& other) noexcept
      : slots_(std::move(other.slots_)), id_(std::exchange(other.id_, 0)) {}
  ScopedConnection& operator=(ScopedConnection&& other) noexcept {
    if (this != &other) {
      Disconnect();
      slots_ = std::move(other.slots_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~ScopedConnection() { Disconnect(); }

  void Disconnect() {
    if (auto slots = slots_.lock(); slots && id_ != 0) slots->Remove(id_);
    slots_.reset();
    id_ = 0;
  }
  // Subscribed to an event that still exists.
  bool Connected() const { return id_ != 0 && !slots_.expired(); }

 private:
  std::weak_ptr<Detail::EventSlots> slots_;
  std::size_t id_ = 0;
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

  // The subscription lasts as long as the returned connection.
  [[nodiscard]] ScopedConnection Subscribe(Handler handler) {
    const std::size_t id = ++state_->lastId;
    state_->slots.push_back({id, std::move(handler)});
    return ScopedConnection(state_, id);
  }

  void Clear() {
    for (auto& slot : state_->slots) slot.handler = nullptr;
    state_->Compact();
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
    state->Compact();
  }

  struct Slot {
    std::size_t id;
    Handler handler;
  };
  struct State final : Detail::EventSlots {
    std::vector<Slot> slots;
    std::size_t lastId = 0;
    int raising = 0;

    void Remove(std::size_t id) override {
      for (auto& slot : slots)
        if (slot.id == id) slot.handler = nullptr;
      Compact();
    }
    void Compact() {
      if (raising > 0) return;
      std::erase_if(slots, [](const Slot& s) { return !s.handler; });
    }
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace Pelmora::Platform
