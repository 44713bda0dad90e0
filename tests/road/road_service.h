// The running portico service with the MongoDB, SQL Server and monitor stand-ins (and an
// agent address), for the scripted HTTP tests of the login, payment and item roads. One
// object per suite; one thread.
#pragma once

#include <map>
#include <optional>
#include <memory>
#include <string>

#include "mongo_standin.h"
#include "monitor_standin.h"
#include "tds_standin.h"
#include "web_fixtures.h"

namespace roadtest {

inline constexpr const char* kSignKey = "road-signing-key";
inline constexpr const char* kTokenKey = "road-token-key16";
inline constexpr const char* kAesIv = "road-token-iv-16";

class RoadService {
 public:
  // `agent_server` goes into app.toml as it is; the service listens on `listen_host`
  // ("127.0.0.1" or "::1"); `settings` (lines of TOML) are appended to app.toml.
  explicit RoadService(const std::string& agent_server = "127.0.0.1:1", const std::string& listen_host = "127.0.0.1",
                       const std::string& settings = "");
  ~RoadService();

  int port() const { return port_; }
  int pid() const { return portico_.process.pid(); }
  bool running() { return portico_.process.running(); }
  testsupport::MongoStandin& mongo() { return mongo_; }
  testsupport::TdsStandin& sql() { return sql_; }
  testsupport::MonitorStandin& monitor() { return monitor_; }
  webtest::Direct& direct() { return *direct_; }
  std::string dir() const { return dir_->path(); }

  webtest::HttpReply post_form(const std::string& target, const std::string& body,
                               const std::string& content_type = "application/x-www-form-urlencoded");
  webtest::HttpReply request(const std::string& method, const std::string& target);
  // A POST of a form over IPv6 to a service listening on "::1"; the reply body.
  std::string post_form_v6(const std::string& target, const std::string& body);

 private:
  testsupport::MongoStandin mongo_;
  testsupport::TdsStandin sql_;
  testsupport::MonitorStandin monitor_;
  int port_ = 0;
  std::unique_ptr<webtest::ServiceDir> dir_;
  webtest::Portico portico_;
  std::unique_ptr<webtest::Direct> direct_;
};

// MD5 signature of `data` under kSignKey.
std::string sign(const std::string& data);
// The text of "res", "data" and "msg" of a coded reply, joined as "res|data|msg".
std::string coded(const std::string& body);
// Standard Base64 decoded.
std::string unbase64(const std::string& text);
// Percent-encodes everything but unreserved characters.
std::string url_encode(const std::string& text);

}  // namespace roadtest

namespace roadtest {

// A pay order document with every PayOrderInfo key.
struct OrderDoc {
  std::int64_t PlayerId = 123;
  std::string OrderID = "A1";
  std::string Account = "real-a1";
  std::int32_t PayCode = 600;
  std::int32_t RMB = 6;
  std::string PayType = "card";
  std::string channel_number = "7";
  std::int32_t status = 1;
  bool exReward = false;
  std::int32_t roomId = 1;
  std::int32_t loginDays = 3;
  std::optional<bool> Process;  // the store's own mark, absent unless set
};
void insert_order(webtest::Direct& direct, const OrderDoc& order);
// A web account record for `acc` with its `acc_real`, the other fields fixed.
void insert_account(webtest::Direct& direct, const std::string& acc, const std::string& acc_real);
// The stored order's "status", "exReward" and "Process" as "status/exReward/Process"
// ("-" for an absent key), or "<none>".
std::string order_state(webtest::Direct& direct, const std::string& order_id);

}  // namespace roadtest
