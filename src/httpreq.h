// HTTP_CLIENT: the shared outgoing HTTP client (libcurl), built on first use with the
// fixed User-Agent, a 5 s connect time-out, at most 8 idle connections kept per host and
// no limit on a whole request. Blocking: call it on the runtime's blocking pool. Any number
// of threads may use it at once; connections are shared through its locked pool.
#pragma once

#include <curl/curl.h>

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string_view>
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
  // One request with `method` ("GET", "PUT", "POST", "HEAD", "DELETE"), the extra header
  // lines and `body` (none when empty). The request carries no header of libcurl's own
  // but the User-Agent default. Fails as get() does.
  Result<HttpResponse> send(const std::string& method, const std::string& url,
                            const std::vector<std::string>& headers, const std::string& body);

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

// The service's own requests on HTTP_CLIENT: the request URL made by resolving a relative
// reference against a base URL, a header map that starts with the URL's Host, and the
// answer's body read as text in its announced charset. Awaitable from any request task;
// the transfer itself runs on the runtime's blocking pool.
namespace portico::httpreq {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// What http_request sends, after resolution and header checks. Exposed for tests.
struct PreparedRequest {
  std::string method;  // "GET", "PUT", "POST", "HEAD" or "DELETE"
  std::string url;     // the serialised request URL
  HeaderList headers;  // one value per name, in insertion order
  std::string body;
};

// `url` parsed as an absolute URL, then `path`, when present, resolved against it as a
// relative reference ("cmd=7" replaces the last path segment). Fails with the URL
// parser's text for a URL without a scheme or a reference that does not resolve.
[[nodiscard]] Result<std::string> resolve_url(std::string_view url, const std::optional<std::string>& path);

// The whole request of http_request without sending it: resolved URL, method (unknown
// names become GET), headers Host (without port), `headers`, User-Agent, Content-Length
// (only for a body that is not empty). Fails for a bad URL, a URL without host, or a
// header name or value that is not valid.
[[nodiscard]] Result<PreparedRequest> prepare_request(std::string_view method, std::string_view url,
                                                      std::string body, const std::optional<std::string>& path,
                                                      const std::optional<std::string>& user_agent,
                                                      const std::optional<HeaderList>& headers);

// The first header named `name` (case-insensitive), or none.
std::optional<std::string> find_header(const HttpResponse& response, std::string_view name);

// The body decoded to UTF-8 with the charset of `content_type` (a WHATWG encoding label;
// UTF-8 when absent or unknown); a byte-order mark overrides it and is removed; malformed
// sequences become U+FFFD.
std::string decode_text(std::string_view body, std::optional<std::string_view> content_type);
// decode_text with the response's Content-Type.
std::string response_text(const HttpResponse& response);

// Sends the request and completes with the response (any status) or an error: the URL
// parser's, an invalid header, or the client's transport failure.
boost::asio::awaitable<Result<HttpResponse>> http_request(std::string method, std::string url, std::string body,
                                                          std::optional<std::string> path = std::nullopt,
                                                          std::optional<std::string> user_agent = std::nullopt,
                                                          std::optional<HeaderList> headers = std::nullopt);
// http_request with the method GET.
boost::asio::awaitable<Result<HttpResponse>> http_get(std::string url, std::string body,
                                                      std::optional<std::string> path = std::nullopt,
                                                      std::optional<std::string> user_agent = std::nullopt,
                                                      std::optional<HeaderList> headers = std::nullopt);

}  // namespace portico::httpreq
