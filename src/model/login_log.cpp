/*
 * Records accepted logins as documents stamped with the local time as text. Both writers fill a
 * GameLoginLog and turn it into BSON through log_document. insert_login_log awaits a job on the
 * blocking pool, while send_login_log runs on the calling thread over the caller's lease.
 */
#include "model/login_log.h"

#include <ctime>

#include <fmt/format.h>

#include "model/call_gate.h"
#include "model/mongo.h"
#include "runtime.h"

namespace portico::model {
namespace {

void append_text(bson_t& doc, const char* key, const std::string& value) {
  bson_append_utf8(&doc, key, -1, value.data(), static_cast<int>(value.size()));
}

}  // namespace

std::string rfc3339_local(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  auto nanos = duration_cast<nanoseconds>(at.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(nanos / 1'000'000'000);
  long long sub = nanos % 1'000'000'000;
  // Division truncates toward zero, so 1 ns before the epoch gives secs 0 and sub -1; this turns
  // them into -1 and 999999999.
  if (sub < 0) {
    sub += 1'000'000'000;
    --secs;
  }
  std::tm local{};
  localtime_r(&secs, &local);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  // Picks the shortest width that loses nothing: 250000000 ns prints .250, 250500000 prints
  // .250500.
  if (sub % 1'000'000 == 0 && sub != 0) out += fmt::format(".{:03}", sub / 1'000'000);
  else if (sub % 1'000 == 0 && sub != 0) out += fmt::format(".{:06}", sub / 1'000);
  else if (sub != 0) out += fmt::format(".{:09}", sub);
  long offset = local.tm_gmtoff;
  char sign = offset < 0 ? '-' : '+';
  // The sign is taken first, so that -12600 s prints as -03:30 and not with a minus in both
  // fields.
  if (offset < 0) offset = -offset;
  out += fmt::format("{}{:02}:{:02}", sign, offset / 3600, (offset % 3600) / 60);
  return out;
}

namespace {

BsonDoc log_document(const GameLoginLog& record) {
  BsonDoc doc;
  append_text(*doc, "loginUser", record.loginUser);
  append_text(*doc, "pass", record.pass);
  append_text(*doc, "lastTime", record.lastTime);
  append_text(*doc, "fromIp", record.fromIp);
  return doc;
}

Status insert_record(const GameLoginLog& record) { return insert_game_login_log(*log_document(record)); }

}  // namespace

boost::asio::awaitable<void> insert_login_log(std::string account, std::string ip) {
  // The time is taken before any wait at the gate, so it is the login's and not the insert's.
  auto record = std::make_shared<const GameLoginLog>(
      GameLoginLog{std::move(account), "", rfc3339_local(std::chrono::system_clock::now()), std::move(ip)});
  // The login goes on whatever the insert did.
  auto call = [record] { return insert_record(*record); };
  (void)co_await run_mongo(std::move(call));
}

void send_login_log(const MongoLease& lease, const std::string& account, const std::string& ip) {
  const GameLoginLog record{account, "", rfc3339_local(std::chrono::system_clock::now()), ip};
  // The login goes on whatever the insert did.
  (void)send_game_login_log(lease, *log_document(record));
}

}  // namespace portico::model
