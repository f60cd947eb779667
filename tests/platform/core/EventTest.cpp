#include <gtest/gtest.h>

#include <vector>

#include "platform/core/Event.h"

namespace Pelmora::Platform {
namespace {

TEST(Event, SubscribersAreCalledInSubscriptionOrder) {
  Event<int> event;
  std::vector<int> calls;
  event.Subscribe([&](int v) { calls.push_back(v * 1); });
  event.Subscribe([&](int v) { calls.push_back(v * 10); });
  event.Raise(2);
  EXPECT_EQ(calls, (std::vector<int>{2, 20}));
}

TEST(Event, RaisingWithoutSubscribersDoesNothing) {
  Event<> event;
  event.Raise();
  EXPECT_TRUE(event.Empty());
}

TEST(Event, SubscriberMayUnsubscribeItselfAndOthersWhileBeingCalled) {
  Event<> event;
  std::vector<int> calls;
  Connection first, second;
  first = event.Subscribe([&] {
    calls.push_back(1);
    event.Unsubscribe(first);
    event.Unsubscribe(second);
  });
  second = event.Subscribe([&] { calls.push_back(2); });
  event.Subscribe([&] { calls.push_back(3); });
  event.Raise();
  event.Raise();
  EXPECT_EQ(calls, (std::vector<int>{1, 3, 3}));
}

TEST(Event, SubscriberAddedDuringARaiseWaitsForTheNextRaise) {
  Event<> event;
  int late = 0;
  event.Subscribe([&] { event.Subscribe([&] { ++late; }); });
  event.Raise();
  EXPECT_EQ(late, 0);
  event.Raise();
  EXPECT_EQ(late, 1);
}

TEST(Event, ScopedConnectionUnsubscribesWhenItGoes) {
  Event<> event;
  int calls = 0;
  {
    ScopedConnection<> connection(event, event.Subscribe([&] { ++calls; }));
    event.Raise();
  }
  event.Raise();
  EXPECT_EQ(calls, 1);
}

TEST(Event, CopyOfAnEventHasNoSubscribers) {
  Event<> event;
  int calls = 0;
  event.Subscribe([&] { ++calls; });
  Event<> copy = event;
  copy.Raise();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace Pelmora::Platform
