#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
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

template <class T = void>
class Task;

namespace Detail {
// A task that ends, or awaits another, hands the processor to the next task. With tail calls the
// suspending task resumes it in place (symmetric transfer), so a long chain of tasks finishing in
// one frame does not grow the stack. A WebAssembly build without them (the scene tests', whose
// waits Asyncify unwinds, which cannot pass a tail call) hands the next task to Resume's loop.
#if defined(__wasm__) && !defined(__wasm_tail_call__)
#define PELMORA_TASK_HANDS_OVER 1
inline std::coroutine_handle<> handedOver;
#endif
// Resumes `h`, and each task handed over from there until one waits.
void Resume(std::coroutine_handle<> h);

// What the root task waits for; the frame loop checks it once per frame.
struct TaskRoot {
  const FrameClock* clock = nullptr;
  std::coroutine_handle<> resume;
  double wakeTime = 0;
  std::uint64_t wakeFrame = 0;
  std::shared_ptr<bool> completion;

  bool Ready() const;
};

// What every task's promise holds, whatever it returns: the root whose waits it shares and
// the task that awaits it.
struct PromiseBase {
  TaskRoot* root = nullptr;
  std::coroutine_handle<> continuation;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
#ifdef PELMORA_TASK_HANDS_OVER
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) noexcept {
      handedOver = h.promise().continuation;
    }
#else
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      if (auto next = h.promise().continuation) return next;
      return std::noop_coroutine();
    }
#endif
    void await_resume() noexcept {}
  };

  std::suspend_always initial_suspend() noexcept { return {}; }
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() { std::terminate(); }
};

template <class T>
struct Promise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object();
  template <class U = T>
  requires std::is_constructible_v<T, U&&>
  void return_value(U&& result) { value.emplace(std::forward<U>(result)); }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object();
  void return_void() {}
};

// Starts waiting from inside the task whose promise is `promise`.
void SuspendOnCompletion(PromiseBase& promise, std::coroutine_handle<> h, const std::shared_ptr<bool>& state);
void SuspendForSeconds(PromiseBase& promise, std::coroutine_handle<> h, double seconds);
}  // namespace Detail

// A resumable task that gives a T when it ends (nothing for Task<>): a move-only handle that
// owns its coroutine frame. It starts when it is handed to a TaskList or awaited by another
// task; `co_await` on it gives its value. Destroying a suspended task is allowed: its owner
// (a component) went away, and destroying the frame runs the destructors of what it holds,
// which is how an HTTP request in flight is released.
template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = Detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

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

  // Awaiting a task runs it to its end within the awaiting task's waits, then gives its value.
  struct Awaiter {
    Handle child;
    bool await_ready() { return !child || child.done(); }
#ifdef PELMORA_TASK_HANDS_OVER
    template <class P>
    void await_suspend(std::coroutine_handle<P> parent) {
      child.promise().root = parent.promise().root;
      child.promise().continuation = parent;
      Detail::handedOver = child;
    }
#else
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) {
      child.promise().root = parent.promise().root;
      child.promise().continuation = parent;
      return child;
    }
#endif
    T await_resume() {
      if constexpr (!std::is_void_v<T>) return std::move(*child.promise().value);
    }
  };
  Awaiter operator co_await() && { return {handle_}; }

 private:
  friend class TaskList;
  friend struct Detail::Promise<T>;
  explicit Task(Handle h) : handle_(h) {}
  void Destroy() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

  Handle handle_;
  std::unique_ptr<Detail::TaskRoot> root_;
};

template <class T>
Task<T> Detail::Promise<T>::get_return_object() {
  return Task<T>(Task<T>::Handle::from_promise(*this));
}
inline Task<void> Detail::Promise<void>::get_return_object() {
  return Task<void>(Task<void>::Handle::from_promise(*this));
}

struct Completion::Awaiter {
  std::shared_ptr<bool> state;
  bool await_ready() const { return *state; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    Detail::SuspendOnCompletion(h.promise(), h, state);
  }
  void await_resume() const {}
};

// Suspends the task for `seconds` of frame time; zero means until the next frame.
struct WaitSeconds {
  double seconds = 0;
  bool await_ready() const { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    Detail::SuspendForSeconds(h.promise(), h, seconds);
  }
  void await_resume() const {}
};

// The running tasks of one owner. Tasks are resumed only by Poll, which the frame loop calls.
class TaskList {
 public:
  // Runs the task at once up to its first wait; keeps it if it has not finished.
  void Start(Task<> task, const FrameClock& clock);
  // Resumes every task whose wait is over; drops finished ones.
  void Poll();
  void Clear() { tasks_.clear(); }
  std::size_t Running() const;

 private:
  std::vector<Task<>> tasks_;
};

}  // namespace Pelmora::Platform
