#include <gtest/gtest.h>

#include "services.h"

TEST(TestSupport, FreePortIsFreeAndRedisStarts) {
  int port = testsupport::free_port();
  EXPECT_GT(port, 0);
  EXPECT_FALSE(testsupport::wait_for_port(port, std::chrono::milliseconds(50)));
  testsupport::RedisServer redis;
  EXPECT_TRUE(testsupport::wait_for_port(redis.port(), std::chrono::milliseconds(500)));
  redis.stop();
  EXPECT_FALSE(testsupport::wait_for_port(redis.port(), std::chrono::milliseconds(100)));
}

TEST(TestSupport, ChildExitStatusIsReported) {
  testsupport::ChildProcess p;
  p.start({"sh", "-c", "exit 7"});
  EXPECT_EQ(p.wait(std::chrono::seconds(5)), 7);
}
