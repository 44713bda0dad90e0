// A blocking HTTP/1.1 client for tests that talk to a running service: one request per
// connection, the whole reply read. Used by the web and road suites; one thread per call.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct HttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& name) const;  // first value or ""
  int count(const std::string& name) const;
};

// Sends `method target` with `headers` and `body` to host:port ("127.0.0.1" or "::1") and
// returns the reply. Throws boost::system::system_error when the service cannot be reached.
HttpReply http_request(int port, const std::string& method, const std::string& target,
                       const std::map<std::string, std::string>& headers = {},
                       const std::string& body = "", const std::string& host = "127.0.0.1");

}  // namespace testsupport
