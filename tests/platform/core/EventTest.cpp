#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/core/Event.h"

namespace Pelmora::Platform {
namespace {

TEST(Event, SubscribersAreCalledInSubscriptionOrder) {
  Event<int> event;
  std::vector<int> calls;
  const auto first = event.Subscribe([&](int v) { calls.push_back(v * 1); });
  const auto second = event.Subscribe([&](int v) { calls.push_back(v * 10); });
  event.Raise(2);
  EXPECT_EQ(calls, (std::vector<int>{2, 20}));
}

TEST(Event, RaisingWithoutSubscribersDoesNothing) {
  Event<> event;
  event.Raise();
  EXPECT_TRUE(event.Empty());
}

TEST(Event, SubscriberMayDisconnectItselfAndOthersWhileBeingCalled) {
  Event<> event;
  std::vector<int> calls;
  ScopedConnection first, second;
  first = event.Subscribe([&] {
    calls.push_back(1);
    first.Disconnect();
    second.Disconnect();
  });
  second = event.Subscribe([&] { calls.push_back(2); });
  const auto third = event.Subscribe([&] { calls.push_back(3); });
  event.Raise();
  event.Raise();
  EXPECT_EQ(calls, (std::vector<int>{1, 3, 3}));
}

TEST(Event, SubscriberAddedDuringARaiseWaitsForTheNextRaise) {
  Event<> event;
  int late = 0;
  std::vector<ScopedConnection> added;
  const auto adder = event.Subscribe([&] { added.push_back(event.Subscribe([&] { ++late; })); });
  event.Raise();
  EXPECT_EQ(late, 0);
  event.Raise();
  EXPECT_EQ(late, 1);
}

TEST(Event, ConnectionUnsubscribesWhenItGoesAndWhenReplaced) {
  Event<> event;
  int a = 0, b = 0;
  {
    ScopedConnection connection = event.Subscribe([&] { ++a; });
    event.Raise();
    // Moving in another subscription drops the one it held.
    connection = event.Subscribe([&] { ++b; });
    event.Raise();
    ScopedConnection moved = std::move(connection);
    event.Raise();
  }
  event.Raise();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_TRUE(event.Empty());
}

// The owner of an event is often torn down before the listener's owner (a scene destroys its
// objects in their order): the connection must not reach into the freed event.
TEST(Event, EventMayGoBeforeItsConnection) {
  auto event = std::make_unique<Event<>>();
  int calls = 0;
  ScopedConnection connection = event->Subscribe([&] { ++calls; });
  event->Raise();
  EXPECT_TRUE(connection.Connected());
  event.reset();
  EXPECT_FALSE(connection.Connected());
  connection.Disconnect();
  EXPECT_EQ(calls, 1);
}

TEST(Event, EventMayGoDuringARaiseAndTheConnectionAfter) {
  auto event = std::make_unique<Event<>>();
  ScopedConnection connection = event->Subscribe([&] { event.reset(); });
  const auto raise = event->Raiser();
  raise();
  EXPECT_EQ(event, nullptr);
}

TEST(Event, CopiesStartWithoutSubscriptions) {
  Event<> event;
  int calls = 0;
  const ScopedConnection connection = event.Subscribe([&] { ++calls; });
  Event<> copy = event;
  copy.Raise();
  EXPECT_EQ(calls, 0);
  {
    // A copied component copies its connections: the copy holds none, the original keeps its own.
    const ScopedConnection copied = connection;
    EXPECT_FALSE(copied.Connected());
  }
  event.Raise();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace Pelmora::Platform
