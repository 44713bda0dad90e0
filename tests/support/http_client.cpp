/*
 * Performs one HTTP/1.1 exchange on a fresh TCP connection and copies the parsed reply into a
 * plain struct, so callers need no Beast types. Header names are put in lower case while copying.
 * The lookups compare names exactly, so they must be asked with lower-case names.
 */
#include "http_client.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>

namespace testsupport {

std::string HttpReply::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (k == name) return v;
  return "";
}

int HttpReply::count(const std::string& name) const {
  return static_cast<int>(std::count_if(headers.begin(), headers.end(),
                                        [&](const auto& h) { return h.first == name; }));
}

HttpReply http_request(int port, const std::string& method, const std::string& target,
                       const std::map<std::string, std::string>& headers, const std::string& body,
                       const std::string& host) {
  namespace http = boost::beast::http;
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address(host), static_cast<unsigned short>(port)});
  http::request<http::string_body> req(http::string_to_verb(method), target, 11);
  req.set(http::field::host, host.find(':') == std::string::npos ? host : "[" + host + "]");
  for (const auto& [k, v] : headers) req.set(k, v);
  req.body() = body;
  // Derives the payload's header fields from the body, so it must follow the assignment above.
  req.prepare_payload();
  http::write(socket, req);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  HttpReply reply;
  reply.status = static_cast<int>(res.result_int());
  for (const auto& f : res) {
    std::string name(f.name_string());
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    // Repeated fields stay separate entries; count() relies on that.
    reply.headers.emplace_back(name, std::string(f.value()));
  }
  reply.body = res.body();
  return reply;
}

}  // namespace testsupport
