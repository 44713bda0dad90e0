// The web service's MongoDB stores: database and collection names, the typed collection
// accessors and every find, insert and update the request code sends, each one command
// without options of its own (the login log's insert alone goes unacknowledged). Blocking
// (libmongoc): call through run_blocking on the runtime's blocking pool. Any thread; each
// call leases its own client from MONGO_CLIENT, or runs on the lease it is given.
// Failures read "Kind: <message>, labels: {...}".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/mongo_client.h"
#include "model/records.h"

namespace portico::model {

// Log target of the MongoDB stores and their callers.
inline constexpr const char* kMongoTarget = "portico::model::mongo";

inline constexpr const char* kAccountDb = "AccountDB5";
inline constexpr const char* kConfigDb = "ConfigDB5";
inline constexpr const char* kPaymentDb = "PaymentDB5";
inline constexpr const char* kPlayerDb = "PlayerDB_ZRQ5";
inline constexpr const char* kAccountTableColl = "AccountTable";
inline constexpr const char* kRegisterLogColl = "RegisterLog";
inline constexpr const char* kGameLoginLogColl = "gameLoginLog";
inline constexpr const char* kGateSelectColl = "GateSelect";
inline constexpr const char* kPlayerPayColl = "player_pay";
inline constexpr const char* kExchangeColl = "exchange";
inline constexpr std::int64_t kGateFreshMillis = 120 * 1000;
inline constexpr std::uint32_t kMongoDuplicateKey = 11000;  // the server's duplicate-key code

// A collection handle typed by the record it holds; opening sends nothing.
template <typename R>
class Collection {
 public:
  // On a client leased for this handle alone.
  Collection(const MongoClient& client, const char* db, const char* name)
      : lease_(client.lease()),
        coll_(mongoc_client_get_collection(lease_->get(), db, name)) {}
  // On `lease`'s client, which the caller keeps for a run of operations (they then go over
  // one connection, in order); the lease must outlive the handle.
  Collection(const MongoLease& lease, const char* db, const char* name)
      : coll_(mongoc_client_get_collection(lease.get(), db, name)) {}
  ~Collection() { mongoc_collection_destroy(coll_); }
  Collection(const Collection&) = delete;
  Collection& operator=(const Collection&) = delete;

  // The first document matching `filter`, read as R; none when nothing matches.
  Result<std::optional<R>> find_one(const bson_t& filter);
  // Every matching document, read as R; fails whole at the first unreadable one.
  Result<std::vector<R>> find(const bson_t& filter);
  // Inserts `doc` after a fresh ObjectId "_id".
  Status insert_one(const bson_t& doc);
  // insert_one without waiting for the server's answer (write concern w: 0): succeeds once
  // the command is sent, and the server runs it before any later command on this client.
  Status send_one(const bson_t& doc);
  // Applies {"$set": set} to the first document matching `filter`; no upsert.
  Status update_one(const bson_t& filter, const bson_t& set);
  // update_one as one find-and-update: the matched document as it was before the update,
  // read as R; none when nothing matches.
  Result<std::optional<R>> find_one_and_set(const bson_t& filter, const bson_t& set);

  mongoc_collection_t* raw() const { return coll_; }

 private:
  std::optional<MongoLease> lease_;
  mongoc_collection_t* coll_;
};

struct Untyped {};  // collections opened by name, without a record

// The accessors, on the client in MONGO_CLIENT.
Collection<AccountTable> collection_account_table();
Collection<ExchangeInfo> collection_exchange();
Collection<GateServerInfo> collection_gate_select();
Collection<PayOrderInfo> collection_player_pay();

// ErrorCode::Duplicate for a duplicate-key answer, ErrorCode::Database for any other.
ErrorCode mongo_error_code(const bson_error_t& error);
// "Kind: <message>, labels: {"a", "b"}".
std::string mongo_error_text(std::string_view message, const std::vector<std::string>& labels = {});

// The catalogue of operations. Each leases its own client; the forms that take a lease run
// on that client instead, so that a run of them goes over one connection in order.
Result<std::optional<AccountTable>> find_account_by_acc(std::string_view acc);             // 1
Result<std::optional<AccountTable>> find_account_by_acc(const MongoLease& lease, std::string_view acc);
Status insert_account(const AccountTable& account);                                         // 2
Status insert_account(const MongoLease& lease, const AccountTable& account);
Status insert_register_log(const RegisterLog& log);                                         // 3
Status insert_register_log(const MongoLease& lease, const RegisterLog& log);
struct LoginUpdate {
  std::string deviceId;
  std::int32_t randkey = 0;
  std::int64_t lasttime = 0;
  std::string lastip;
  DateTime lastLoginTime;
};
Status update_account_login(std::string_view acc, const LoginUpdate& update);               // 4
// 1 and 4 in one round trip: the record of `acc` as it was before the update, or none.
Result<std::optional<AccountTable>> find_and_update_account_login(const MongoLease& lease, std::string_view acc,
                                                                  const LoginUpdate& update);
Status insert_game_login_log(const bson_t& document);                                       // 5
// 5 sent without waiting for its answer (Collection::send_one): the login log of a login
// whose refresh follows on the same lease, so that both take one wait.
Status send_game_login_log(const MongoLease& lease, const bson_t& document);
Result<std::optional<AccountTable>> find_account_by_acc_real(std::string_view acc_real);   // 6
Result<std::optional<PayOrderInfo>> find_player_pay(std::string_view order_id);            // 7
Status update_pay_order_status(std::string_view order_id, std::int32_t status);            // 8
Result<std::vector<GateServerInfo>> find_fresh_gates(std::int32_t channel, DateTime now);  // 9
Result<std::vector<GateServerInfo>> find_all_gates();                                      // 10
Result<std::optional<ExchangeInfo>> find_exchange(std::string_view exchange_id);           // 11
Status update_exchange_used(std::string_view exchange_id);                                 // 12
// The unique ascending index "acc_1" on AccountTable's "acc"; succeeds when it exists.
Status create_account_index(const MongoLease& lease);

}  // namespace portico::model
