/*
 * Implements a one-shot stop signal and the conversion between endpoints and text. StopSignal
 * guards its flag and subscriber list with one mutex but runs callbacks outside it, so a callback
 * may use the signal again without deadlock.
 */
#include "session.h"

#include <charconv>

namespace vyr {

void StopSignal::send() {
  std::vector<std::function<void()>> to_run;
  {
    std::lock_guard lock(mutex_);
    if (sent_) return;
    sent_ = true;
    // Taking the list under the lock that sets sent_ means a subscriber is either in this batch or
    // sees sent_ and runs at once, never both.
    to_run.swap(subscribers_);
  }
  for (auto& fn : to_run) fn();
}

void StopSignal::subscribe(std::function<void()> on_stop) {
  {
    std::lock_guard lock(mutex_);
    if (!sent_) {
      subscribers_.push_back(std::move(on_stop));
      return;
    }
  }
  on_stop();
}

bool StopSignal::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

std::string endpoint_text(const Endpoint& endpoint) {
  const auto address = endpoint.address();
  const auto port = std::to_string(endpoint.port());
  if (address.is_v6()) return "[" + address.to_string() + "]:" + port;
  return address.to_string() + ":" + port;
}

std::optional<Endpoint> parse_socket_address(std::string_view text) {
  // The last colon starts the port, so "[::1]:80" splits into "[::1]" and "80".
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto host = text.substr(0, colon);
  const auto port_text = text.substr(colon + 1);

  unsigned port = 0;
  const auto* end = port_text.data() + port_text.size();
  auto [ptr, ec] = std::from_chars(port_text.data(), end, port);
  if (port_text.empty() || ec != std::errc() || ptr != end || port > 65535) return std::nullopt;

  boost::system::error_code bad;
  boost::asio::ip::address address;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    address = boost::asio::ip::make_address_v6(std::string(host.substr(1, host.size() - 2)), bad);
  } else {
    // Without brackets only IPv4 is accepted, so "::1:80" leaves the host "::1" and is refused.
    address = boost::asio::ip::make_address_v4(std::string(host), bad);
  }
  if (bad) return std::nullopt;
  return Endpoint(address, static_cast<unsigned short>(port));
}

}  // namespace vyr
