/*
 * Matches requests to handlers by exact path and method and finishes the matched responses with
 * cross-origin and compression headers. serve() does this for a live request; add_constant() runs
 * the same serve() ahead of time for twenty request shapes and stores the serialized results,
 * which find_constant() finds again by the same slot arithmetic. Both tables must be complete
 * before requests arrive, since lookups take no lock and hand out pointers and views into them.
 */
#include "handler/router.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <sstream>

#include "handler/compression.h"
#include "handler/handler_texts.h"
#include "logging.h"

namespace portico::handler {
namespace {

constexpr const char* kVaryCors =
    "origin, access-control-request-method, access-control-request-headers";

// Joins the value to an existing Vary field instead of adding a second one. A response that had
// none ends up with the three cross-origin names followed by accept-encoding.
void add_vary(Response& res, std::string_view value) {
  auto it = res.find(http::field::vary);
  if (it == res.end()) {
    res.set(http::field::vary, value);
  } else {
    std::string merged(it->value());
    merged += ", ";
    merged += value;
    res.set(http::field::vary, merged);
  }
}

void cors_layer(Response& res) {
  res.set(http::field::access_control_allow_origin, "*");
  add_vary(res, kVaryCors);
}

void compression_layer(const Request& req, Response& res) {
  // Set before the early returns: an uncompressed reply depends on Accept-Encoding too, and
  // without this a cache could give one client the form chosen for another.
  add_vary(res, "accept-encoding");
  if (res.find(http::field::content_encoding) != res.end()) return;
  auto type = res.find(http::field::content_type);
  if (type == res.end() || !is_compressible_type(type->value())) return;
  auto accept = req.find(http::field::accept_encoding);
  if (accept == req.end()) return;
  auto encoding = choose_encoding(accept->value());
  if (!encoding) return;
  auto packed = compress(*encoding, res.body());
  if (!packed) return;
  res.body() = std::move(*packed);
  res.set(http::field::content_encoding, encoding_token(*encoding));
}

}  // namespace

std::string_view target_path(std::string_view target) {
  return target.substr(0, target.find('?'));
}

std::string_view target_query(std::string_view target) {
  auto q = target.find('?');
  return q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
}

void Router::add(std::string path, http::verb method, Handler handler) {
  routes_.push_back(Route{std::move(path), method, std::move(handler)});
}

std::size_t Router::constant_slot(unsigned version, bool keep_alive, std::size_t encoding_slot) {
  // Version is the outermost index and encoding the innermost: HTTP/1.1, kept alive, slot 2 gives
  // (1 * 2 + 1) * 5 + 2 = 17, in a range of 0 to 19.
  return ((version == 11 ? 1 : 0) * 2 + (keep_alive ? 1 : 0)) * kEncodingSlots + encoding_slot;
}

void Router::add_constant(std::string path, http::verb method, Handler handler) {
  // The route must exist before the loop, because serve() looks it up by path. An earlier route
  // with the same path and method would win and supply the stored replies.
  add(path, method, std::move(handler));
  Constant constant{path, method, {}, {}, {}};
  // Must follow the numeric order of Encoding: find_constant() computes the slot as 1 + the enum
  // value, while the loop takes entry slot - 1 of this list.
  constexpr Encoding kEncodings[] = {Encoding::Zstd, Encoding::Gzip, Encoding::Deflate, Encoding::Brotli};
  for (unsigned version : {10u, 11u}) {
    for (bool keep_alive : {false, true}) {
      for (std::size_t slot = 0; slot < kEncodingSlots; ++slot) {
        Request req{method, path, version};
        req.keep_alive(keep_alive);
        if (slot > 0) req.set(http::field::accept_encoding, encoding_token(kEncodings[slot - 1]));
        Response res;
        Exchange ex{req, res, kUnknownPeer};
        // The same path as a request's, run to its end here: the handler does not wait.
        boost::asio::io_context io;
        std::exception_ptr failure;
        boost::asio::co_spawn(io, serve(ex), [&failure](std::exception_ptr e) { failure = e; });
        io.run();
        if (failure) std::rethrow_exception(failure);
        std::ostringstream header;
        header << res.base();
        const std::size_t at = constant_slot(version, keep_alive, slot);
        constant.headers[at] = header.str();
        constant.bodies[at] = std::move(res.body());
        constant.keep_alive[at] = res.keep_alive();
      }
    }
  }
  constants_.push_back(std::move(constant));
}

std::optional<ConstantReply> Router::find_constant(const Request& req) const {
  if (constants_.empty() || (req.version() != 10 && req.version() != 11)) return std::nullopt;
  const std::string_view path = target_path(req.target());
  for (const Constant& c : constants_) {
    if (c.method != req.method() || c.path != path) continue;
    std::size_t slot = 0;
    auto accept = req.find(http::field::accept_encoding);
    if (accept != req.end()) {
      if (auto encoding = choose_encoding(accept->value())) slot = 1 + static_cast<std::size_t>(*encoding);
    }
    const std::size_t at = constant_slot(req.version(), req.keep_alive(), slot);
    return ConstantReply{c.headers[at], c.bodies[at], c.keep_alive[at]};
  }
  return std::nullopt;
}

const Handler* Router::find(std::string_view path, http::verb method) const {
  for (const auto& r : routes_)
    if (r.method == method && r.path == path) return &r.handler;
  return nullptr;
}

boost::asio::awaitable<void> Router::serve(Exchange& ex) const {
  auto& res = ex.response;
  // Version first: what keep_alive() writes into the Connection field depends on it.
  res.version(ex.request.version());
  res.keep_alive(ex.request.keep_alive());
  const Handler* handler = find(target_path(ex.request.target()), ex.request.method());
  // An unmatched request bypasses both layers, so its 404 carries no cross-origin headers.
  if (!handler) {
    res.result(http::status::not_found);
    res.body().clear();
    res.prepare_payload();
    co_return;
  }
  try {
    co_await (*handler)(ex);
  } catch (const FatalError&) {
    throw;
  } catch (const std::exception& e) {
    LOG_ERROR(kHandlerTarget, "handler of {} failed: {}", std::string(ex.request.target()), e.what());
    throw FatalError(e.what());
  }
  // A body written without setting status_set is dropped here.
  if (!ex.status_set) {
    res.result(http::status::ok);
    res.body().clear();
  }
  // Layers run inside out on the way back: cross-origin, then compression.
  cors_layer(res);
  compression_layer(ex.request, res);
  // Comes last, since Content-Length must count the body as compressed.
  res.prepare_payload();
}

}  // namespace portico::handler
