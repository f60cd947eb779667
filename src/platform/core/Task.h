#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace Pelmora::Platform {

// The frame loop's notion of time, as seen by waiting tasks.
class FrameClock {
 public:
  virtual ~FrameClock() = default;
  virtual double Now() const = 0;
  virtual std::uint64_t FrameNumber() const = 0;
};

// Set once on the main thread by whoever finishes the work (an HTTP completion, a decoder).
class Completion {
 public:
  Completion() : state_(std::make_shared<bool>(false)) {}
  bool Done() const { return *state_; }
  void Complete() const { *state_ = true; }

  struct Awaiter;
  Awaiter operator co_await() const;

 private:
  std::shared_ptr<bool> state_;
};

namespace Detail {
// What the root task waits for; the frame loop checks it once per frame.
struct TaskRoot {
  const FrameClock* clock = nullptr;
  std::coroutine_handle<> resume;
  double wakeTime = 0;
  std::uint64_t wakeFrame = 0;
  std::shared_ptr<bool> completion;

  bool Ready() const;
};
}  // namespace Detail

// A resumable task: a move-only handle that owns its coroutine frame. It starts when it is
// handed to a TaskList or awaited by another task. Destroying a suspended task is allowed:
// its owner (a component) went away, and destroying the frame runs the destructors of what
// it holds, which is how an HTTP request in flight is released.
class [[nodiscard]] Task {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() noexcept {}
  };

  struct promise_type {
    Detail::TaskRoot* root = nullptr;
    std::coroutine_handle<> continuation;

    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };

  Task() = default;
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})), root_(std::move(other.root_)) {}
  Task& operator=(Task&& other) noexcept {
    Destroy();
    handle_ = std::exchange(other.handle_, {});
    root_ = std::move(other.root_);
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Destroy(); }

  bool Valid() const { return static_cast<bool>(handle_); }
  bool Done() const { return !handle_ || handle_.done(); }

  // Awaiting a task runs it to its end within the awaiting task's waits.
  struct Awaiter {
    Handle child;
    bool await_ready() { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) {
      child.promise().root = parent.promise().root;
      child.promise().continuation = parent;
      return child;
    }
    void await_resume() {}
  };
  Awaiter operator co_await() && { return {handle_}; }

 private:
  friend class TaskList;
  explicit Task(Handle h) : handle_(h) {}
  void Destroy() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

  Handle handle_;
  std::unique_ptr<Detail::TaskRoot> root_;
};

struct Completion::Awaiter {
  std::shared_ptr<bool> state;
  bool await_ready() const { return *state; }
  void await_suspend(Task::Handle h) const;
  void await_resume() const {}
};

// Suspends the task for `seconds` of frame time; zero means until the next frame.
struct WaitSeconds {
  double seconds = 0;
  bool await_ready() const { return false; }
  void await_suspend(Task::Handle h) const;
  void await_resume() const {}
};

// The running tasks of one owner. Tasks are resumed only by Poll, which the frame loop calls.
class TaskList {
 public:
  // Runs the task at once up to its first wait; keeps it if it has not finished.
  void Start(Task task, const FrameClock& clock);
  // Resumes every task whose wait is over; drops finished ones.
  void Poll();
  void Clear() { tasks_.clear(); }
  std::size_t Running() const;

 private:
  std::vector<Task> tasks_;
};

}  // namespace Pelmora::Platform
