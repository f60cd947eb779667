/*
 * Runs coroutine tasks from the frame loop. Start gives a task a TaskRoot, which the tasks it
 * awaits come to share; each wait stores there the handle to resume and the condition to wait for.
 * Poll resumes that stored handle, possibly deep inside nested tasks, once Ready says the wait is
 * over.
 */
#include "platform/core/Task.h"

namespace Pelmora::Platform {

void Detail::Resume(std::coroutine_handle<> h) {
  h.resume();
#ifdef PELMORA_TASK_HANDS_OVER
  while (auto next = std::exchange(handedOver, {})) next.resume();
#endif
}

bool Detail::TaskRoot::Ready() const {
  if (!resume) return false;
  if (completion) return *completion;
  return clock->FrameNumber() >= wakeFrame && clock->Now() + 1e-9 >= wakeTime;
}

Completion::Awaiter Completion::operator co_await() const { return {state_}; }

void Detail::SuspendOnCompletion(PromiseBase& promise, std::coroutine_handle<> h, const std::shared_ptr<bool>& state) {
  TaskRoot* root = promise.root;
  root->resume = h;
  root->completion = state;
}

void Detail::SuspendForSeconds(PromiseBase& promise, std::coroutine_handle<> h, double seconds) {
  TaskRoot* root = promise.root;
  root->resume = h;
  root->completion.reset();
  root->wakeTime = root->clock->Now() + seconds;
  // At the earliest the next frame: a zero wait made in frame 7 has its time at once but is ready
  // only in frame 8.
  root->wakeFrame = root->clock->FrameNumber() + 1;
}

void TaskList::Start(Task<> task, const FrameClock& clock) {
  if (!task.Valid()) return;
  task.root_ = std::make_unique<Detail::TaskRoot>();
  task.root_->clock = &clock;
  task.handle_.promise().root = task.root_.get();
  Detail::Resume(task.handle_);
  if (!task.Done()) tasks_.push_back(std::move(task));
}

void TaskList::Poll() {
  // Resuming may start new tasks on this list; those wait for the next poll.
  const std::size_t count = tasks_.size();
  for (std::size_t i = 0; i < count && i < tasks_.size(); ++i) {
    auto* root = tasks_[i].root_.get();
    if (!tasks_[i].Done() && root->Ready()) {
      // The root is emptied before resuming, because the task may record its next wait there while
      // it runs, and clearing afterwards would erase it.
      auto resume = std::exchange(root->resume, {});
      root->completion.reset();
      Detail::Resume(resume);
    }
  }
  std::erase_if(tasks_, [](const Task<>& t) { return t.Done(); });
}

std::size_t TaskList::Running() const {
  std::size_t n = 0;
  for (const auto& t : tasks_) n += t.Done() ? 0 : 1;
  return n;
}

}  // namespace Pelmora::Platform
