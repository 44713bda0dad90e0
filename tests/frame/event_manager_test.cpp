/*
 * Drives the free event functions, the manager behind them and the buffer that carries a payload.
 * The functions act on whichever manager set_event_manager was last given, so a test installs one,
 * registers an id, subscribes handlers and then fires; the buffer handed to the fire is what the
 * handlers read. That current manager is state shared between tests, which is why each test that
 * installs its own clears it or puts the fixture's back at the end. The later tests change
 * subscriptions from inside a running fire, where the order of the walk matters.
 */
#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>
#include <boost/function.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sshare/frame/event_manager.h"

namespace {

// Gives each test a manager of its own with kId already registered, so the body can subscribe and
// fire at once. The manager is made current in SetUp and withdrawn in TearDown, while manager_ is
// still alive.
class EventManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_event_manager(&manager_);
    // A fatal failure here makes gtest skip the test body, so no test runs against an unregistered
    // id.
    ASSERT_TRUE(registerEvent(kId, "int"));
  }
  void TearDown() override { set_event_manager(nullptr); }

  static constexpr int kId = 20;
  CEventManager manager_;
};

TEST(EventFunctions, NeutralWithoutManagerOrRegistration) {
  // Starts from no manager at all, whatever an earlier test left installed.
  set_event_manager(nullptr);
  CMemoryBuffer buffer;
  EXPECT_FALSE(registerEvent(1, "int"));
  // 0 means that no handle was given; real handles start at 1.
  EXPECT_EQ(subscribeEvent(1, EventCallback()), 0);
  EXPECT_EQ(subscribeEventRet(1, EventRetCallback()), 0);
  EXPECT_EQ(unsubscribeEvent(1, 1), -1);
  EXPECT_FALSE(fireEvent(1, &buffer, nullptr, nullptr, nullptr));
  EXPECT_FALSE(fireEventRet(1, &buffer, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(getEventRetValue(), nullptr);
  EXPECT_EQ(getEventManager(), nullptr);
  // Buffers do not depend on a manager. A requested size of 0 is replaced by an initial capacity
  // of 80.
  EXPECT_EQ(createEventBuffer(0)->getInitCapacity(), 80);

  CEventManager manager;
  set_event_manager(&manager);
  bool called = false;
  // Subscribing to an id that is not registered returns 0 and does not keep the handler for a
  // later registration: the fire after line-up with "int" below leaves called untouched as well.
  EXPECT_EQ(subscribeEvent(99, [&](CMemoryBuffer*, CEvent*, void*, void*, void*) { called = true; }), 0);
  EXPECT_FALSE(fireEvent(99, &buffer, nullptr, nullptr, nullptr));
  EXPECT_FALSE(called);
  // -1 reports that the event itself is unknown. For a registered event, removing a handle that is
  // already gone gives 0 instead.
  EXPECT_EQ(unsubscribeEvent(99, 1), -1);
  ASSERT_TRUE(registerEvent(99, "int"));
  EXPECT_FALSE(registerEvent(99, "other")) << "duplicate";
  // The result of a fire tells whether the event exists, not whether a handler ran.
  EXPECT_TRUE(fireEvent(99, &buffer, nullptr, nullptr, nullptr)) << "no subscribers is still true";
  // The refused second registration has not replaced the first name.
  EXPECT_EQ(manager.getEvent(99)->getName(), "int");
  set_event_manager(nullptr);
}

// Every form of handler runs in subscription order with the fire's arguments: a member
// handler, a lambda, a bound member and a kept function object; an empty function object or
// function pointer takes a handle but is never called.
struct Recorder {
  std::vector<std::string>* seen;
  void on_event(CMemoryBuffer* buffer, CEvent*, void* a, void*, void*) {
    // Argument a must point to a live int whenever this handler runs, because it is read without a
    // check.
    seen->push_back("member:" + std::to_string(buffer->readInt()) + "," + std::to_string(*static_cast<int*>(a)));
  }
  void on_bound(CMemoryBuffer* buffer, CEvent*, void*, void*, void*) {
    seen->push_back("bound:" + std::to_string(buffer->readInt()));
  }
};

TEST_F(EventManagerTest, EveryHandlerFormRunsInOrderAndEmptyOnesNever) {
  std::vector<std::string> seen;
  Recorder recorder{&seen};
  using namespace boost::placeholders;
  const boost::function<void(CMemoryBuffer*, CEvent*, void*, void*, void*)> kept =
      [&](CMemoryBuffer* buffer, CEvent*, void*, void*, void*) { seen.push_back("kept:" + std::to_string(buffer->readInt())); };
  // A typed null pointer takes the overload or conversion for function pointers, which a bare
  // nullptr might not.
  void (*no_function)(CMemoryBuffer*, CEvent*, void*, void*, void*) = nullptr;
  // Handles count up from 1 per subscription, and the two empty callbacks below use up 3 and 5
  // like any other. The recorder is passed by address, so it has to outlive the subscription.
  EXPECT_EQ(subscribeEvent(kId, EventCallback::member<&Recorder::on_event>(&recorder)), 1);
  EXPECT_EQ(subscribeEvent(kId, [&](CMemoryBuffer* b, CEvent*, void*, void*, void*) {
              seen.push_back("lambda:" + std::to_string(b->readInt()));
            }),
            2);
  EXPECT_EQ(subscribeEvent(kId, boost::function<void(CMemoryBuffer*, CEvent*, void*, void*, void*)>()), 3);
  EXPECT_EQ(subscribeEvent(kId, boost::bind(&Recorder::on_bound, &recorder, _1, _2, _3, _4, _5)), 4);
  EXPECT_EQ(subscribeEvent(kId, no_function), 5);
  EXPECT_EQ(subscribeEvent(kId, kept), 6);
  CMemoryBuffer buffer(8);
  // Writing leaves the position at 4, behind the value. The handlers still read 7, so the fire
  // itself moves the buffer back to its start.
  buffer.writeInt(7);
  int a = 3;
  ASSERT_TRUE(fireEvent(kId, &buffer, &a, nullptr, nullptr));
  EXPECT_EQ(seen, (std::vector<std::string>{"member:7,3", "lambda:7", "bound:7", "kept:7"}));
}

TEST_F(EventManagerTest, HandlersRunInOrderEachFromPayloadStart) {
  std::vector<std::string> seen;
  auto reader = [&](const char* name) {
    // The name is captured by copy because reader's parameter is gone when the handler runs; seen
    // is captured by reference and outlives the fires.
    return [&, name](CMemoryBuffer* buffer, CEvent* event, void* a, void*, void*) {
      // The two reads are separate statements because each moves the position. Inside the one
      // string expression their order would not be fixed.
      int first = buffer->readInt();
      int second = buffer->readInt();
      seen.push_back(std::string(name) + ":" + std::to_string(first) + "," + std::to_string(second) + "," +
                     std::to_string(event->getId()) + "," + std::to_string(*static_cast<int*>(a)));
    };
  };
  EXPECT_EQ(subscribeEvent(kId, reader("A")), 1);
  EXPECT_EQ(subscribeEventRet(kId, EventRetCallback()), 2) << "one counter for both lists";
  EXPECT_EQ(subscribeEvent(kId, EventCallback()), 3) << "an empty handler is kept but not called";
  EXPECT_EQ(subscribeEvent(kId, reader("B")), 4);
  EXPECT_EQ(subscribeEvent(kId, reader("C")), 5);

  auto buffer = createEventBuffer(8);
  buffer->clear();
  // Two ints fill the 8 bytes exactly, and each handler reads both of them.
  buffer->writeInt(11);
  buffer->writeInt(-22);
  int a = 5;
  ASSERT_TRUE(fireEvent(kId, buffer.get(), &a, nullptr, nullptr));
  // A leaves the position at 8, yet B and C also start with 11, so the payload is rewound before
  // each handler and not just once per fire. 20 is the event's id and 5 the value behind a.
  EXPECT_EQ(seen, (std::vector<std::string>{"A:11,-22,20,5", "B:11,-22,20,5", "C:11,-22,20,5"}));

  // Handle 4 is B, since the answering and the empty subscription took 2 and 3.
  EXPECT_EQ(unsubscribeEvent(kId, 4), 0);
  EXPECT_EQ(unsubscribeEvent(kId, 4), 0) << "second removal is 0 too";
  EXPECT_EQ(unsubscribeEvent(kId, 2), 0) << "removes from the answering list";
  seen.clear();
  ASSERT_TRUE(fireEvent(kId, buffer.get(), &a, nullptr, nullptr));
  // A and C are left. The empty handler at 3 is still subscribed but records nothing.
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(EventManagerTest, HandlerSubscribedDuringDispatchRunsInSameFiring) {
  std::vector<int> order;
  subscribeEvent(kId, [&](CMemoryBuffer*, CEvent*, void*, void*, void*) {
    order.push_back(1);
    // Only the very first run subscribes, so the event gains one handler however often this one is
    // called.
    if (order.size() == 1)
      subscribeEvent(kId, [&](CMemoryBuffer*, CEvent*, void*, void*, void*) { order.push_back(2); });
  });
  // A null payload is accepted as long as no handler reads from it.
  ASSERT_TRUE(fireEvent(kId, nullptr, nullptr, nullptr, nullptr));
  // The walk looks at the list as it grows: the handler added by the first one is reached before
  // the fire ends.
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(EventManagerTest, SubscriptionsMadeDuringAFireStayInHandleOrderAfterIt) {
  std::vector<int> ran;
  // The number is copied into each handler, since the parameter n ends when runs returns.
  auto runs = [&](int n) { return [&, n](CMemoryBuffer*, CEvent*, void*, void*, void*) { ran.push_back(n); }; };
  // Indexed by the number a handler records, with slot 0 unused. A value of 0 means not subscribed
  // yet, which the first handler uses as its guard.
  int handles[5] = {};
  handles[1] = subscribeEvent(kId, [&](CMemoryBuffer*, CEvent*, void*, void*, void*) {
    ran.push_back(1);
    // On later fires the additions have been made already, so this handler then only records its
    // own run.
    if (handles[2] != 0) return;
    handles[2] = subscribeEvent(kId, runs(2));
    handles[3] = subscribeEvent(kId, runs(3));
    // Handler 2 is added and removed within the same fire, before the walk gets to it, so it must
    // never run. Handler 3, added after it, must still be reached.
    EXPECT_EQ(unsubscribeEvent(kId, handles[2]), 0) << "removed before it runs";
  });
  ASSERT_TRUE(fireEvent(kId, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));

  handles[4] = subscribeEvent(kId, runs(4));
  // Handles keep rising across the end of a fire, so handle order and running order stay the same.
  EXPECT_LT(handles[3], handles[4]);
  ran.clear();
  ASSERT_TRUE(fireEvent(kId, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(ran, (std::vector<int>{1, 3, 4})) << "the fire's additions come before later ones";

  // A subscriber added during a fire can afterwards be removed by its handle like one added
  // outside.
  EXPECT_EQ(unsubscribeEvent(kId, handles[3]), 0);
  ran.clear();
  ASSERT_TRUE(fireEvent(kId, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(ran, (std::vector<int>{1, 4}));
}

TEST_F(EventManagerTest, AnsweringHandlerStopsTheWalk) {
  std::vector<int> ran;
  // Builds a handler that notes its id, writes its result into the shared answer and decides
  // whether the walk goes on.
  auto answer = [&](int id, int result, bool stop) {
    return [&, id, result, stop](CMemoryBuffer*, CEvent*, void*, void*, void*, CEventRetValue* ret) {
      ran.push_back(id);
      ret->result = result;
      ret->stop = stop;
    };
  };
  subscribeEventRet(kId, answer(1, 1, false));
  subscribeEventRet(kId, answer(2, 2, true));
  subscribeEventRet(kId, answer(3, 3, false));
  // The answer object comes from the installed manager's side; without a manager this call gives
  // null.
  CEventRetValue* ret = getEventRetValue();
  ASSERT_NE(ret, nullptr);
  // If the value were left as true, the walk could end before handler 2 gets to answer.
  ret->stop = true;  // cleared by the dispatcher
  ASSERT_TRUE(fireEventRet(kId, nullptr, ret, nullptr, nullptr, nullptr));
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  // Handler 1 wrote 1 and let the walk continue, then handler 2 overwrote it with 2 and stopped.
  // The last handler to run decides the result, and 3 never sees it.
  EXPECT_EQ(ret->result, 2);
}

TEST(CMemoryBuffer, GrowthClearAndSeek) {
  auto buffer = createEventBuffer(8);
  buffer->clear();
  EXPECT_EQ(buffer->getCapacity(), 8);
  for (int i = 0; i < 5; ++i) buffer->writeInt(i);
  // The capacity doubles when a write does not fit: the third int needs 12 bytes and takes 8 to
  // 16, the fifth needs 20 and takes 16 to 32.
  EXPECT_EQ(buffer->getCapacity(), 32);
  EXPECT_EQ(buffer->getPosition(), 20);
  EXPECT_EQ(buffer->getSize(), 20);
  // Clearing also brings the capacity back to the initial 8, so one large payload does not keep
  // its storage for good.
  buffer->clear();
  EXPECT_EQ(buffer->getCapacity(), 8);
  EXPECT_LT(buffer->storageBytes(), 32u) << "larger storage released";

  // A size of 0 is not taken over; the earlier initial capacity stays.
  buffer->setInitCapacity(0);
  EXPECT_EQ(buffer->getInitCapacity(), 8);

  buffer->writeInt(1);
  // Only the low byte is stored, so 0x1ff becomes 0xff. With the int before it, position and size
  // are now 5.
  buffer->write_byte(0x1ff);
  // Origin 0 counts from the start, and a negative target leaves the position where it was.
  buffer->seek(-1, 0);
  EXPECT_EQ(buffer->getPosition(), 5);
  // Origin 2 counts from the end of the written data, 5 + 4 = 9, and may go past it.
  buffer->seek(4, 2);
  EXPECT_EQ(buffer->getPosition(), 9);
  // Origin 1 counts from the current position: 9 - 5 = 4, which is where the single byte lies.
  buffer->seek(-5, 1);
  EXPECT_EQ(buffer->getPosition(), 4);
  // The byte comes back as 255, not as -1, so it is read without a sign.
  EXPECT_EQ(buffer->readByte(), 0xff);
  buffer->rewind();
  EXPECT_EQ(buffer->readInt(), 1);
}

TEST(CMemoryBuffer, WriteWithoutClearGrowsToWhatIsNeeded) {
  CMemoryBuffer buffer;
  ASSERT_EQ(buffer.getCapacity(), 0);
  // The capacity is still 0 here. Doubling alone would never leave 0, so the growth has to take
  // the needed size into account.
  buffer.writeInt(42);
  EXPECT_GE(buffer.getCapacity(), 4);
  buffer.rewind();
  EXPECT_EQ(buffer.readInt(), 42);
}

TEST(CMemoryBuffer, TextsAndReadsBoundedByWrittenData) {
  CMemoryBuffer buffer;
  buffer.clear();
  const std::string text = "item-7";
  // A text is stored as an int length followed by its bytes, which is the form readString expects.
  // This one takes 4 + 6 = 10 bytes.
  buffer.writeInt(static_cast<int>(text.size()));
  buffer.write(text.data(), static_cast<int>(text.size()));
  buffer.writeInt(1000);  // a length far beyond the data
  buffer.rewind();
  EXPECT_EQ(buffer.readString(), text);
  int before = buffer.getPosition();
  // The length says 1000 but no data follows it. The read gives an empty text and puts the
  // position back on the length, which is why the next readInt can still return 1000.
  EXPECT_EQ(buffer.readString(), "");
  EXPECT_EQ(buffer.getPosition(), before);
  EXPECT_EQ(buffer.readInt(), 1000);
  EXPECT_EQ(buffer.readInt(), 0) << "past the written data";
  EXPECT_EQ(buffer.readByte(), 0);
  // Unlike an absolute seek, a relative one can take the position below 0; reads from there must
  // not touch memory.
  buffer.seek(-100, 1);
  EXPECT_EQ(buffer.readInt(), 0) << "a negative position reads nothing";
  buffer.rewind();
  // Overwrites the first length in place. The rewind before it keeps the written data, so the six
  // text bytes still follow.
  buffer.writeInt(-1);  // negative length
  buffer.rewind();
  EXPECT_EQ(buffer.readString(), "");
}

TEST_F(EventManagerTest, UnsubscribeDuringDispatch) {
  // Subscriber 2 removes one subscriber while the event fires; each row: whom it removes
  // and who runs in that fire and in the next.
  struct removal_case {
    const char* name;
    int removed;
    std::vector<int> first_fire;
    std::vector<int> second_fire;
  };
  // A subscriber removed before its turn is skipped in the same fire, while one that has run stays
  // in first_fire. Removing number 1 or 2 must not make the walk jump over 3, as it would if the
  // list closed up under a running index.
  const removal_case cases[] = {
      {"itself", 2, {1, 2, 3}, {1, 3}},
      {"a later one", 3, {1, 2}, {1, 2}},
      {"an earlier one", 1, {1, 2, 3}, {2, 3}},
  };
  for (const removal_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a fresh manager, so no subscriber of the row before is left.
    CEventManager manager;
    set_event_manager(&manager);
    ASSERT_TRUE(registerEvent(kId, "int"));
    std::vector<int> ran;
    int handles[4] = {};
    for (int n = 1; n <= 3; ++n) {
      handles[n] = subscribeEvent(kId, [&, n](CMemoryBuffer* buffer, CEvent*, void*, void*, void*) {
        ran.push_back(n);
        EXPECT_EQ(buffer->readInt(), 7) << "payload intact for subscriber " << n;
        // The handle is set to 0 after the removal, so subscriber 2 removes once and the second
        // fire shows the settled list.
        if (n == 2 && handles[c.removed] != 0) {
          EXPECT_EQ(unsubscribeEvent(kId, handles[c.removed]), 0);
          handles[c.removed] = 0;
        }
      });
    }
    CMemoryBuffer buffer(8);
    buffer.writeInt(7);
    ASSERT_TRUE(fireEvent(kId, &buffer, nullptr, nullptr, nullptr));
    EXPECT_EQ(ran, c.first_fire);
    ran.clear();
    // The same buffer is fired again without a rewind by the caller.
    ASSERT_TRUE(fireEvent(kId, &buffer, nullptr, nullptr, nullptr));
    EXPECT_EQ(ran, c.second_fire);
  }
  // The last local manager has ended by now, so the fixture's is made current again.
  set_event_manager(&manager_);
}

TEST_F(EventManagerTest, NestedFireKeepsEachPayload) {
  constexpr int kInner = 21;
  ASSERT_TRUE(registerEvent(kInner, "int"));
  std::vector<int> seen;
  subscribeEvent(kInner, [&](CMemoryBuffer* buffer, CEvent*, void*, void*, void*) { seen.push_back(buffer->readInt()); });
  // Two outer subscribers are needed: the second one shows whether the inner fire of the first
  // disturbed the outer payload or walk.
  for (int n = 0; n < 2; ++n) {
    subscribeEvent(kId, [&](CMemoryBuffer* buffer, CEvent*, void*, void*, void*) {
      seen.push_back(buffer->readInt());
      // The inner payload lives on the handler's stack, which is enough because the fire calls its
      // subscribers before it returns.
      CMemoryBuffer inner(8);
      inner.writeInt(2);
      fireEvent(kInner, &inner, nullptr, nullptr, nullptr);
    });
  }
  CMemoryBuffer outer(8);
  outer.writeInt(1);
  ASSERT_TRUE(fireEvent(kId, &outer, nullptr, nullptr, nullptr));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 1, 2})) << "each outer subscriber reads the outer payload";
}

// Ids in the table by id, at its ends and outside it (above and negative): each registers
// once, reaches its subscribers, and unsubscribes.
TEST(EventFunctions, IdsInAndOutsideTheTableFire) {
  CEventManager manager;
  set_event_manager(&manager);
  // 0 and kMaxTableId - 1 are the ends of the table; kMaxTableId is the first id beyond it.
  for (const int id : {0, CEventManager::kMaxTableId - 1, CEventManager::kMaxTableId, 100000, -3}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(fireEvent(id, nullptr, nullptr, nullptr, nullptr)) << "not registered yet";
    ASSERT_TRUE(registerEvent(id, "int"));
    EXPECT_FALSE(registerEvent(id, "again"));
    int ran = 0;
    const int handle = subscribeEvent(id, [&](CMemoryBuffer* buffer, CEvent* event, void*, void*, void*) {
      EXPECT_EQ(event->getId(), id);
      ran += buffer->readInt();
    });
    ASSERT_GT(handle, 0);
    CMemoryBuffer buffer(8);
    buffer.writeInt(3);
    EXPECT_TRUE(fireEvent(id, &buffer, nullptr, nullptr, nullptr));
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(unsubscribeEvent(id, handle), 0);
    // Still true with the last subscriber gone, as the event stays registered; ran keeps its 3.
    EXPECT_TRUE(fireEvent(id, &buffer, nullptr, nullptr, nullptr));
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(manager.getEvent(id)->getId(), id);
  }
  set_event_manager(nullptr);
}

// An event is heard while a plain subscriber listens, and only then: not without a manager or registration, nor for an empty callback or an
// answering one, nor once the last subscriber is gone. Ids in and outside the table.
TEST(EventFunctions, HeardOnlyWhileAPlainSubscriberListens) {
  set_event_manager(nullptr);
  EXPECT_FALSE(eventHeard(5));
  CEventManager manager;
  set_event_manager(&manager);
  // A handler with an empty body is not an empty callback: it counts as a listener.
  const auto nothing = [](CMemoryBuffer*, CEvent*, void*, void*, void*) {};
  for (const int id : {5, CEventManager::kMaxTableId + 7}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(eventHeard(id)) << "not registered";
    ASSERT_TRUE(registerEvent(id, "int"));
    EXPECT_FALSE(eventHeard(id)) << "no subscriber";
    // Both subscriptions get valid handles, so a handle above 0 does not mean that the event is
    // heard.
    EXPECT_GT(subscribeEvent(id, EventCallback()), 0);
    EXPECT_GT(subscribeEventRet(id, [](CMemoryBuffer*, CEvent*, void*, void*, void*, CEventRetValue*) {}), 0);
    EXPECT_FALSE(eventHeard(id)) << "an empty callback and an answering one";
    const int handle = subscribeEvent(id, nothing);
    EXPECT_TRUE(eventHeard(id));
    EXPECT_EQ(unsubscribeEvent(id, handle), 0);
    EXPECT_FALSE(eventHeard(id)) << "the last plain subscriber gone";

    // One that removes itself while the event fires is heard until the fire ends.
    int self = 0;
    bool heard_inside = false;
    // The handler holds self by reference, because the handle is known only after subscribeEvent
    // has returned.
    self = subscribeEvent(id, [&](CMemoryBuffer*, CEvent*, void*, void*, void*) {
      EXPECT_EQ(unsubscribeEvent(id, self), 0);
      heard_inside = eventHeard(id);
    });
    EXPECT_TRUE(fireEvent(id, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(heard_inside);
    EXPECT_FALSE(eventHeard(id));
  }
  set_event_manager(nullptr);
}

// A manager that ends while it is the current one leaves no events behind it.
TEST(EventFunctions, EndedManagerIsNoLongerCurrent) {
  bool called = false;
  CMemoryBuffer buffer;
  {
    CEventManager manager;
    set_event_manager(&manager);
    ASSERT_TRUE(registerEvent(5, "int"));
    subscribeEvent(5, [&](CMemoryBuffer*, CEvent*, void*, void*, void*) { called = true; });
  }
  // The manager's destructor withdraws it as the current one, so no caller can reach it through a
  // stale pointer.
  EXPECT_EQ(getEventManager(), nullptr);
  EXPECT_FALSE(fireEvent(5, &buffer, nullptr, nullptr, nullptr));
  EXPECT_FALSE(called);

  CEventManager other;
  set_event_manager(&other);
  EXPECT_FALSE(fireEvent(5, &buffer, nullptr, nullptr, nullptr)) << "a new manager starts with no events";
  set_event_manager(nullptr);
}

// A subscriber's exception reaches the fire site and ends that walk; the changes made during
// the fire are settled (a subscriber removed then is released, one added then runs from the
// next fire on) and later changes take effect at once. Rows: a plain fire, an answering fire,
// and a nested fire of the same event whose exception a subscriber of the outer fire catches.
TEST_F(EventManagerTest, SubscriberExceptionLeavesTheEventWorking) {
  struct exception_case {
    const char* name;
    bool answering;
    bool nested;
    std::vector<int> throwing_fire;  // who runs in the fire where subscriber 2 throws
  };
  const exception_case cases[] = {
      {"plain", false, false, {1, 2}},
      {"answering", true, false, {1, 2}},
      {"nested", false, true, {1, 1, 2, 2, 4}},
  };
  for (const exception_case& c : cases) {
    SCOPED_TRACE(c.name);
    CEventManager manager;
    set_event_manager(&manager);
    ASSERT_TRUE(registerEvent(kId, "int"));
    // Wraps one body in either handler signature. The body is copied into the subscription, so
    // whatever it captures by value lives exactly as long as the subscription keeps it.
    auto subscribe = [&](std::function<void()> body) {
      if (c.answering)
        return subscribeEventRet(kId, [body](CMemoryBuffer*, CEvent*, void*, void*, void*, CEventRetValue*) { body(); });
      return subscribeEvent(kId, [body](CMemoryBuffer*, CEvent*, void*, void*, void*) { body(); });
    };
    auto fire = [&] {
      if (c.answering) return fireEventRet(kId, nullptr, getEventRetValue(), nullptr, nullptr, nullptr);
      return fireEvent(kId, nullptr, nullptr, nullptr, nullptr);
    };
    std::vector<int> ran;
    int depth = 0;
    bool thrown = false;
    int handle3 = 0;
    int handle4 = 0;
    // The tokens make the release of a handler visible: handler 3 holds a copy of this pointer,
    // and the weak pointer expires once the last copy is gone.
    auto token3 = std::make_shared<int>(3);
    const std::weak_ptr<int> kept3 = token3;
    std::weak_ptr<int> kept4;
    subscribe([&] {
      ran.push_back(1);
      // Only the first run changes the subscriptions. In the nested row this also stops the inner
      // fire from firing again, as handle4 is set by then.
      if (handle4 != 0 || depth > 0) return;
      auto token4 = std::make_shared<int>(4);
      kept4 = token4;
      handle4 = subscribe([&ran, token4] { ran.push_back(4); });
      EXPECT_EQ(unsubscribeEvent(kId, handle3), 0);
      if (!c.nested) return;
      ++depth;
      // The inner walk runs 1, then 2 throws and ends it before 4. The outer walk goes on with 2,
      // skips the removed 3 and reaches 4, which gives 1, 1, 2, 2, 4.
      EXPECT_THROW(fire(), std::runtime_error);
      --depth;
    });
    subscribe([&] {
      ran.push_back(2);
      // Throws once only, so the later fires can show that the event still works.
      if (thrown) return;
      thrown = true;
      throw std::runtime_error("a subscriber's fault");
    });
    handle3 = subscribe([&ran, token3] { ran.push_back(3); });
    // Drops the test's own reference; from here on only the subscription keeps the token alive.
    token3.reset();

    if (c.nested) {
      EXPECT_TRUE(fire());
    } else {
      EXPECT_THROW(fire(), std::runtime_error);
    }
    EXPECT_EQ(ran, c.throwing_fire);
    EXPECT_TRUE(kept3.expired()) << "the subscriber removed during the fire is released when it ends";

    ran.clear();
    EXPECT_TRUE(fire());
    // In the plain and answering rows this is the first run of 4, because the throw ended the
    // earlier walk before it.
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(unsubscribeEvent(kId, handle4), 0);
    EXPECT_TRUE(kept4.expired()) << "a removal outside a fire releases at once";
    const int handle5 = subscribe([&] { ran.push_back(5); });
    // The handles of removed subscribers are not given out again.
    EXPECT_GT(handle5, handle4);
    ran.clear();
    EXPECT_TRUE(fire());
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 5}));
  }
  set_event_manager(&manager_);
}

TEST(CMemoryBuffer, PayloadMovesToTheHeapPastTheInlinePartAndCopies) {
  CMemoryBuffer buffer(8);
  EXPECT_EQ(buffer.storageBytes(), 0u) << "a small payload lives inside the object";
  // Eight ints more than the inline part holds, so the payload has to move to the heap while it is
  // being written.
  const int count = CMemoryBuffer::kInlineBytes / 4 + 8;
  for (int i = 0; i < count; ++i) buffer.writeInt(i * 3);
  EXPECT_GT(buffer.storageBytes(), static_cast<std::size_t>(CMemoryBuffer::kInlineBytes));
  CMemoryBuffer copy(buffer);
  CMemoryBuffer assigned;
  assigned = buffer;
  // The copies are read back in full after the original, through positions of their own.
  for (CMemoryBuffer* b : {&buffer, &copy, &assigned}) {
    b->rewind();
    for (int i = 0; i < count; ++i) ASSERT_EQ(b->readInt(), i * 3) << i;
    EXPECT_EQ(b->readInt(), 0);
  }
  // Leaves a gap of 4 bytes behind the data and writes 9 after it. Eight bytes back from the new
  // end is the start of that gap.
  buffer.seek(4, 2);
  buffer.writeInt(9);
  buffer.seek(-8, 2);
  EXPECT_EQ(buffer.readInt(), 0) << "the gap before a write past the mark reads 0";

  // Goes further than clear: the capacity drops to 0 and not to the initial size.
  buffer.reset();
  EXPECT_EQ(buffer.getCapacity(), 0);
  EXPECT_EQ(buffer.storageBytes(), 0u);
  buffer.writeInt(5);
  buffer.rewind();
  EXPECT_EQ(buffer.readInt(), 5) << "a write after reset grows the storage again";
}

}  // namespace
