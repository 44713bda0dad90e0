// The game client's login, POST /newAcc/checkGameLogin.aspx: a signed form checked against
// the game's account table, the service's account record created or refreshed, and the
// encrypted login token answered. Runs as one request task on any worker thread.
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/router.h"
#include "model/records.h"

namespace portico::handler {

// The text fields of a form body of `content_type` ("application/x-www-form-urlencoded"
// or "multipart/form-data; boundary=..."), in order; none for another media type or a
// body that does not decode.
std::optional<std::vector<std::pair<std::string, std::string>>> read_form(std::string_view content_type,
                                                                          std::string_view body);

// Base64 of AES-128-CBC (PKCS#7) of "randkey:lasttime" under `key` and `iv` (16 bytes each);
// empty when the cipher fails.
std::string make_login_token(const model::AccountTable& account, std::string_view key, std::string_view iv);

boost::asio::awaitable<void> handler_check_login(Exchange& ex);

}  // namespace portico::handler
