// The connection queues: refusal when full or closed, back-pressure, draining.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "vyrProto/src/async_queue.h"
#include "vyrProto/src/client.h"

namespace {

namespace asio = boost::asio;
using Queue = vyr::AsyncQueue<int>;

// With room for two, the third push fails at once instead of waiting. A plain close refuses new
// items but keeps the queued ones, so the size stays 2.
TEST(AgentQueue, ProducersAreRefusedWhenFullOrClosed) {
  Queue queue(2);
  EXPECT_TRUE(queue.try_push(1));
  EXPECT_TRUE(queue.try_push(2));
  EXPECT_FALSE(queue.try_push(3));
  queue.close();
  EXPECT_FALSE(queue.try_push(4));
  EXPECT_EQ(queue.size(), 2u);
}

TEST(AgentQueue, ClosingHandsOutWhatIsQueuedUnlessDiscarded) {
  asio::io_context io;
  // pop() gives an empty result once the queue is closed and has nothing left, which ends the
  // loop. The queue is taken by reference and must outlive the coroutine.
  auto drain = [](Queue& queue) -> asio::awaitable<std::vector<int>> {
    std::vector<int> got;
    while (auto item = co_await queue.pop()) got.push_back(*item);
    co_return got;
  };
  Queue kept(4), dropped(4);
  for (int i : {1, 2}) {
    ASSERT_TRUE(kept.try_push(i));
    ASSERT_TRUE(dropped.try_push(i));
  }
  // Both queues are closed before a consumer runs, so the difference in what comes out is due to
  // the discard flag alone.
  kept.close();
  dropped.close(true);
  auto a = asio::co_spawn(io, drain(kept), asio::use_future);
  auto b = asio::co_spawn(io, drain(dropped), asio::use_future);
  io.run();
  EXPECT_EQ(a.get(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(b.get().empty());
}

TEST(AgentQueue, WaitingProducerResumesWhenTheConsumerMakesRoom) {
  asio::io_context io;
  // Five pushes through a single slot force the producer to wait for the consumer; the result 0 to
  // 4 shows that no item is lost or overtaken.
  Queue queue(1);
  auto producer = [](Queue& q) -> asio::awaitable<bool> {
    for (int i = 0; i < 5; ++i)
      if (!co_await q.push(i)) co_return false;
    // Lets the consumer's loop end. Without it the consumer would wait for a sixth item and the
    // test would not finish.
    q.close();
    co_return true;
  };
  auto consumer = [](Queue& q) -> asio::awaitable<std::vector<int>> {
    std::vector<int> got;
    while (auto item = co_await q.pop()) got.push_back(*item);
    co_return got;
  };
  auto produced = asio::co_spawn(io, producer(queue), asio::use_future);
  auto consumed = asio::co_spawn(io, consumer(queue), asio::use_future);
  io.run();
  EXPECT_TRUE(produced.get());
  EXPECT_EQ(consumed.get(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(AgentQueue, SendFramesThePayloadAndFailsOnAClosedQueue) {
  vyr::OutgoingQueue queue(4);
  EXPECT_TRUE(vyr::client::send(queue, vyr::Bytes{7, 8, 9}));
  queue.close(true);
  auto refused = vyr::client::send(queue, vyr::Bytes{1});
  EXPECT_FALSE(refused);
  asio::io_context io;
  vyr::OutgoingQueue open(4);
  ASSERT_TRUE(vyr::client::send(open, vyr::Bytes{7, 8, 9}));
  auto frame = asio::co_spawn(io, open.pop(), asio::use_future);
  io.run();
  // send() adds the prefix itself: length 3 in two bytes, low byte first, then the payload.
  EXPECT_EQ(*frame.get(), (vyr::Bytes{3, 0, 7, 8, 9}));
}

}  // namespace
