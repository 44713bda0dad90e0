// The runtime's thread count and names, the set-once and lazy holders, and the shared
// HTTP client against a loopback server.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <future>
#include <thread>

#include "httpreq.h"
#include "process_value.h"
#include "runtime.h"

namespace {

using namespace portico;

TEST(RuntimeTest, WorkerCountAndThreadNames) {
  EXPECT_EQ(worker_threads_for(1), 15u);
  EXPECT_EQ(worker_threads_for(16), 45u);
  EXPECT_EQ(worker_threads_for(8), 29u);

  Runtime rt(2, 2);
  std::promise<std::string> worker, blocking;
  boost::asio::post(rt.io(), [&] { worker.set_value(thread_name()); });
  boost::asio::post(rt.blocking(), [&] { blocking.set_value(thread_name()); });
  EXPECT_EQ(worker.get_future().get(), "main_core");
  EXPECT_EQ(blocking.get_future().get(), "main_core");
}

TEST(RuntimeTest, ConnectionsTakeOneLoopPerProcessorBesideTheFirstWorker) {
  Runtime rt(6, 1);
  const std::vector<boost::asio::io_context*> workers = rt.worker_contexts();
  struct Case {
    unsigned processors;
    std::vector<boost::asio::io_context*> expected;
  };
  const Case cases[] = {
      {2, {workers[1], workers[2]}},
      {5, {workers[1], workers[2], workers[3], workers[4], workers[5]}},
      {6, workers},
      {8, workers},
      {0, {workers[1]}},
  };
  for (const Case& c : cases) EXPECT_EQ(rt.connection_contexts(c.processors), c.expected) << c.processors;
}

TEST(ProcessValueTest, OnceCellKeepsTheFirstValue) {
  OnceCell<int> cell;
  EXPECT_FALSE(cell.has_value());
  EXPECT_THROW(cell.get(), std::logic_error);
  EXPECT_TRUE(cell.set(1));
  EXPECT_FALSE(cell.set(2));
  EXPECT_EQ(cell.get(), 1);
}

TEST(ProcessValueTest, LazyBuildsOnceAndAFailedBuildStaysFailed) {
  std::atomic<int> builds{0};
  Lazy<int> value([&] {
    ++builds;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::make_shared<int>(7);
  });
  std::vector<std::thread> threads;
  std::vector<int*> seen(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &value.get(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(builds.load(), 1);
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);

  int attempts = 0;
  Lazy<int> broken([&]() -> std::shared_ptr<int> {
    ++attempts;
    throw std::runtime_error("cannot build");
  });
  EXPECT_THROW(broken.get(), std::runtime_error);
  EXPECT_THROW(broken.get(), std::runtime_error);
  EXPECT_EQ(attempts, 1);
}

// Answers one request with 200 "ok" and hands back what it received.
std::future<std::string> serve_once(boost::asio::ip::tcp::acceptor& acceptor) {
  return std::async(std::launch::async, [&acceptor] {
    boost::asio::ip::tcp::socket socket(acceptor.get_executor());
    acceptor.accept(socket);
    boost::asio::streambuf buf;
    boost::asio::read_until(socket, buf, "\r\n\r\n");
    std::string request(boost::asio::buffers_begin(buf.data()), boost::asio::buffers_end(buf.data()));
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    boost::asio::write(socket, boost::asio::buffer(reply));
    return request;
  });
}

TEST(HttpClientTest, OneSharedClientWithTheFixedUserAgent) {
  std::vector<std::future<HttpClient*>> firsts;
  for (int i = 0; i < 8; ++i)
    firsts.push_back(std::async(std::launch::async, [] { return &HTTP_CLIENT(); }));
  HttpClient* client = firsts[0].get();
  for (std::size_t i = 1; i < firsts.size(); ++i) EXPECT_EQ(firsts[i].get(), client);

  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  auto request = serve_once(acceptor);
  auto url = "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) + "/cmd?x=1";
  auto reply = client->get(url);
  ASSERT_TRUE(reply.ok()) << reply.error().text;
  EXPECT_EQ(reply.value().status, 200);
  EXPECT_EQ(reply.value().body, "ok");
  std::string seen = request.get();
  EXPECT_EQ(seen.rfind("GET /cmd?x=1 HTTP/1.1\r\n", 0), 0u) << seen;
  EXPECT_NE(seen.find(std::string("User-Agent: ") + kHttpUserAgent + "\r\n"), std::string::npos) << seen;
  EXPECT_EQ(std::string(kHttpUserAgent).size(), 101u);

  acceptor.close();
  auto refused = client->get(url);
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error().text.empty());
}

}  // namespace
