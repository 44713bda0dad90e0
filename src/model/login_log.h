// The login log "AccountDB5"."gameLoginLog": one GameLoginLog document per accepted login,
// written by the login verification. Awaitable from any request task.
#pragma once

#include <utility>  // before asio: its awaitable header needs std::exchange

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>

#include "model/mongo_client.h"

namespace portico::model {

// One accepted login; `pass` is always empty, the password is never recorded.
struct GameLoginLog {
  std::string loginUser;
  std::string pass;
  std::string lastTime;  // RFC 3339 local time
  std::string fromIp;
};

// `at` in the local time zone as RFC 3339 text: "2024-02-03T09:05:07.250+08:00", no
// fraction for a whole second, 3, 6 or 9 digits otherwise; a zero offset is "+00:00".
std::string rfc3339_local(std::chrono::system_clock::time_point at);

// Inserts the log document of a login by `account` from `ip` with the current time. The
// outcome is discarded: a failed insert is neither reported nor logged.
boost::asio::awaitable<void> insert_login_log(std::string account, std::string ip);
// The same insert, blocking (call it on the blocking pool through MONGO_GATE), on `lease`'s
// client and without waiting for the server's answer: the next operation on that lease
// runs after it.
void send_login_log(const MongoLease& lease, const std::string& account, const std::string& ip);

}  // namespace portico::model
