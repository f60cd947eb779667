#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/scene/Engine.h"
#include "platform/scene/Object.h"

namespace Pelmora::Platform {
namespace {

class TaskOwner : public Component {
 public:
  std::vector<std::string> journal;
  std::vector<double> resumedAt;
};

struct TaskTest : ::testing::Test {
  TaskTest() {
    engine.Catalogue().Add("S", [this](Scene& scene) { owner = &scene.CreateRoot("owner").AddComponent<TaskOwner>(); });
    engine.Catalogue().Add("Other", [](Scene&) {});
    engine.LoadScene("S");
  }
  Engine engine;  // 60 frames a second
  TaskOwner* owner = nullptr;
};

Task<> WaitThenNote(TaskOwner& owner, double seconds) {
  owner.journal.push_back("begin");
  co_await WaitSeconds{seconds};
  owner.resumedAt.push_back(owner.GetEngine().Now());
  owner.journal.push_back("end");
}

TEST_F(TaskTest, TaskRunsAtOnceUpToItsFirstWait) {
  owner->StartTask(WaitThenNote(*owner, 1));
  EXPECT_EQ(owner->journal, std::vector<std::string>{"begin"});
  EXPECT_EQ(owner->RunningTasks(), 1u);
}

TEST_F(TaskTest, HalfSecondWaitResumesOnTheFirstFrameAfterHalfASecond) {
  engine.Step();  // t = 1/60
  const double start = engine.Now();
  owner->StartTask(WaitThenNote(*owner, 0.5));
  int frames = 0;
  while (owner->resumedAt.empty() && frames < 100) {
    engine.Step();
    ++frames;
  }
  ASSERT_EQ(owner->resumedAt.size(), 1u);
  EXPECT_EQ(frames, 30);
  EXPECT_GE(owner->resumedAt[0] - start, 0.5 - 1e-9);
  EXPECT_LT(owner->resumedAt[0] - start, 0.5 + 1.0 / 60);
}

TEST_F(TaskTest, ZeroSecondWaitResumesOnTheNextFrame) {
  owner->StartTask(WaitThenNote(*owner, 0));
  EXPECT_TRUE(owner->resumedAt.empty());
  engine.Step();
  EXPECT_EQ(owner->resumedAt.size(), 1u);
}

Task<> Inner(TaskOwner& owner) {
  owner.journal.push_back("inner begin");
  co_await WaitSeconds{0};
  owner.journal.push_back("inner end");
}

Task<> Outer(TaskOwner& owner) {
  owner.journal.push_back("outer begin");
  co_await Inner(owner);
  owner.journal.push_back("outer after inner");
}

TEST_F(TaskTest, AwaitingATaskRunsItToItsEnd) {
  owner->StartTask(Outer(*owner));
  EXPECT_EQ(owner->journal, (std::vector<std::string>{"outer begin", "inner begin"}));
  engine.Step();
  EXPECT_EQ(owner->journal, (std::vector<std::string>{"outer begin", "inner begin", "inner end", "outer after inner"}));
  EXPECT_EQ(owner->RunningTasks(), 0u);
}

// A value that can only be moved, as a response or a decoded picture is handed on.
Task<std::unique_ptr<int>> Produce(int value, Completion done) {
  co_await done;
  co_return std::make_unique<int>(value);
}

Task<int> Sum(Completion done) {
  auto first = co_await Produce(2, done);
  co_await WaitSeconds{0};
  auto second = co_await Produce(40, done);  // already complete: no wait
  co_return *first + *second;
}

Task<> Record(TaskOwner& owner, Completion done) {
  const int sum = co_await Sum(done);
  owner.journal.push_back(std::to_string(sum));
}

TEST_F(TaskTest, AwaitedTasksGiveTheirValuesAcrossWaits) {
  Completion done;
  owner->StartTask(Record(*owner, done));
  engine.Step();
  EXPECT_TRUE(owner->journal.empty());
  done.Complete();
  engine.Step();  // the completion, then the next-frame wait
  EXPECT_TRUE(owner->journal.empty());
  engine.Step();
  EXPECT_EQ(owner->journal, std::vector<std::string>{"42"});
  EXPECT_EQ(owner->RunningTasks(), 0u);
}

// Each awaits the next and the deepest waits, so the whole chain ends inside one poll. With tail
// calls, or handed over (Task.h), the way down and back takes no nested call per task; GCC under
// AddressSanitizer makes neither, so the chain stays within what its stack holds.
Task<int> Chain(int depth, Completion done) {
  if (depth == 0) {
    co_await done;
    co_return 0;
  }
  co_return co_await Chain(depth - 1, done) + 1;
}

Task<> RecordChain(TaskOwner& owner, int depth, Completion done) {
  const int length = co_await Chain(depth, done);
  owner.journal.push_back(std::to_string(length));
}

TEST_F(TaskTest, AChainOfTenThousandAwaitedTasksEndsInOneFrame) {
  Completion done;
  owner->StartTask(RecordChain(*owner, 10'000, done));
  EXPECT_TRUE(owner->journal.empty());
  done.Complete();
  engine.Step();
  EXPECT_EQ(owner->journal, std::vector<std::string>{"10000"});
  EXPECT_EQ(owner->RunningTasks(), 0u);
}

Task<> AwaitCompletion(TaskOwner& owner, Completion done) {
  co_await done;
  owner.journal.push_back("completed");
}

TEST_F(TaskTest, CompletionIsAwaitedAndResumedByTheFrameLoop) {
  Completion done;
  owner->StartTask(AwaitCompletion(*owner, done));
  engine.Step();
  EXPECT_TRUE(owner->journal.empty());
  engine.Queue().Post([done] { done.Complete(); });  // as a worker thread would
  EXPECT_TRUE(owner->journal.empty());
  engine.Step();
  EXPECT_EQ(owner->journal, std::vector<std::string>{"completed"});
}

// Stands for a resource held by a task, such as a request in flight.
struct Held {
  explicit Held(bool* released) : released(released) {}
  ~Held() { *released = true; }
  bool* released;
};

Task<> HoldForever(std::shared_ptr<bool> reached, bool* released) {
  Held held(released);
  co_await WaitSeconds{1000};
  *reached = true;
}

TEST_F(TaskTest, TaskIsDestroyedWithItsComponentsScene) {
  bool released = false;
  auto reached = std::make_shared<bool>(false);
  owner->StartTask(HoldForever(reached, &released));
  engine.Step();
  EXPECT_FALSE(released);
  engine.LoadScene("Other");
  engine.Step();
  EXPECT_TRUE(released);
  EXPECT_FALSE(*reached);
}

}  // namespace
}  // namespace Pelmora::Platform
