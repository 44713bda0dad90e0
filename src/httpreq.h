// HTTP_CLIENT: the shared outgoing HTTP client (libcurl), built on first use with the
// fixed User-Agent, a 5 s connect time-out, at most 8 idle connections kept per host and
// no limit on a whole request. Blocking: call it on the runtime's blocking pool. Any number
// of threads may use it at once; connections are shared through its locked pool.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "result.h"

namespace portico {

inline constexpr const char* kHttpUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:95.0) Gecko/20100101 Firefox/95.0 "
    "curl/7.21.3 CURL/3.0.0";
inline constexpr long kHttpConnectTimeoutMs = 5000;
inline constexpr long kHttpIdlePerHost = 8;

struct HttpResponse {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

class HttpClient {
 public:
  // Throws std::runtime_error when libcurl cannot be set up.
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // One GET of `url`; `headers` are extra "Name: value" lines (a User-Agent among them
  // replaces the default). Fails with libcurl's text for connection and transfer errors.
  Result<HttpResponse> get(const std::string& url, const std::vector<std::string>& headers = {});

 private:
  CURLSH* share_;
  std::mutex locks_[CURL_LOCK_DATA_LAST];
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock(CURL*, curl_lock_data data, void* self);
};

// The process-wide client; a failed build is the fatal error "http request initialization
// failed" for this and every later access.
HttpClient& HTTP_CLIENT();

}  // namespace portico
