// Requests as the host sends them and the replies a host player received, for the suites
// that drive handlers through packet_manager. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <vector>

#include "host/host_support.h"
#include "sshare/module/packet_manager.h"
#include "host/host_records.h"

namespace proc_test {

// Dispatches a request of type M through the registry as the host does; the handler's answer.
template <class M>
bool request(const boost::shared_ptr<host::host_player>& host, const boost::shared_ptr<M>& msg) {
  boost::shared_ptr<factory_base> factory = packet_manager::get_instance()->find_factory(msg->packet_id());
  EXPECT_TRUE(factory) << msg->packet_id();
  return factory && factory->dispatch(boost::shared_ptr<void>(), host, msg);
}

// The replies of type R the host player received, parsed, oldest first.
template <class R>
std::vector<R> replies(const host::host_player& host) {
  std::vector<R> out;
  for (const host::sent_packet& p : host.sent()) {
    if (p.packet_id != R::default_instance().packet_id()) continue;
    out.emplace_back();
    EXPECT_TRUE(out.back().ParseFromString(p.body));
  }
  return out;
}

}  // namespace proc_test
