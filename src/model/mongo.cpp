/*
 * Turns typed reads and writes on the service's collections into blocking libmongoc calls, and
 * their outcomes into Result or Status. The free functions build a filter and, for updates, a set
 * document, then hand them to the Collection templates, which drain a cursor through read_record
 * or run one write. Functions that take a MongoLease work on that lease's client, so a caller can
 * run several steps over one client in order; the others go through MONGO_CLIENT. Driver failures
 * pass through client_error, which keeps the server's error labels in the text.
 */
#include "model/mongo.h"

#include <memory>

#include "json_text.h"

namespace portico::model {
namespace {

void append_text(bson_t& doc, const char* key, std::string_view v) {
  // The length is passed because a string_view need not end in a zero byte.
  bson_append_utf8(&doc, key, -1, v.data(), static_cast<int>(v.size()));
}

BsonDoc filter_by_text(const char* key, std::string_view value) {
  BsonDoc f;
  append_text(*f, key, value);
  return f;
}

// A missing reply, or one without a label array, gives an empty list; elements that are not text
// are skipped.
std::vector<std::string> labels_of(const bson_t* reply) {
  std::vector<std::string> labels;
  bson_iter_t it, child;
  if (reply && bson_iter_init_find(&it, reply, "errorLabels") && BSON_ITER_HOLDS_ARRAY(&it) &&
      bson_iter_recurse(&it, &child)) {
    while (bson_iter_next(&child))
      if (BSON_ITER_HOLDS_UTF8(&child)) labels.emplace_back(bson_iter_utf8(&child, nullptr));
  }
  return labels;
}

// Reads the labels out of reply, so call it before reply is destroyed.
Error client_error(const bson_error_t& error, const bson_t* reply = nullptr) {
  return Error{mongo_error_text(error.message, labels_of(reply)), mongo_error_code(error)};
}

const MongoClient& client() { return *MONGO_CLIENT.get(); }

}  // namespace

// Duplicate keys get their own code so that a registration can tell a taken account name from a
// failing database.
ErrorCode mongo_error_code(const bson_error_t& error) {
  return error.code == kMongoDuplicateKey ? ErrorCode::Duplicate : ErrorCode::Database;
}

// Without labels, the message "timeout" becomes: Kind: timeout, labels: {}. Further labels are
// joined with a comma and a space.
std::string mongo_error_text(std::string_view message, const std::vector<std::string>& labels) {
  std::string out = "Kind: " + std::string(message) + ", labels: {";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i) out += ", ";
    out += json_quote(labels[i]);
  }
  return out + "}";
}

namespace {

// Reads every document of `cursor` as R and destroys the cursor; fails whole at the first
// unreadable document or cursor error.
template <typename R>
Result<std::vector<R>> drain(mongoc_cursor_t* cursor) {
  std::unique_ptr<mongoc_cursor_t, void (*)(mongoc_cursor_t*)> owned(cursor, mongoc_cursor_destroy);
  const bson_t* doc = nullptr;
  std::vector<R> records;
  // doc points into the cursor and lasts until the next step, so each record is read out before
  // moving on.
  while (mongoc_cursor_next(cursor, &doc)) {
    auto record = read_record<R>(*doc);
    if (!record) return Error{mongo_error_text(record.error().text), ErrorCode::Database};
    records.push_back(record.take());
  }
  bson_error_t error;
  const bson_t* reply = nullptr;
  // mongoc_cursor_next returns false both at the end and on a failure; this call tells them apart.
  // The reply belongs to the cursor, which is still alive while client_error reads it.
  if (mongoc_cursor_error_document(cursor, &error, &reply)) return client_error(error, reply);
  return records;
}

}  // namespace

// No match is a success holding an empty optional, so callers must check both the Result and the
// optional. With several matches the server's first one is returned.
template <typename R>
Result<std::optional<R>> Collection<R>::find_one(const bson_t& filter) {
  BsonDoc opts;
  bson_append_int64(opts.get(), "limit", -1, 1);
  auto records = drain<R>(mongoc_collection_find_with_opts(coll_, &filter, opts.get(), nullptr));
  if (!records) return records.error();
  if (records.value().empty()) return std::optional<R>{};
  return std::optional<R>(std::move(records.value().front()));
}

// Sets no limit: the whole result is held in memory.
template <typename R>
Result<std::vector<R>> Collection<R>::find(const bson_t& filter) {
  return drain<R>(mongoc_collection_find_with_opts(coll_, &filter, nullptr, nullptr));
}

namespace {

// `doc` after a fresh ObjectId "_id", inserted with `opts`.
Status insert_with_id(mongoc_collection_t* coll, const bson_t& doc, const bson_t* opts) {
  BsonDoc full;
  bson_oid_t oid;
  bson_oid_init(&oid, nullptr);
  bson_append_oid(full.get(), "_id", -1, &oid);
  // The fields are appended without a check for repeated names, so doc must not bring its own
  // "_id".
  bson_concat(full.get(), &doc);
  bson_t reply;
  bson_error_t error;
  bool ok = mongoc_collection_insert_one(coll, full.get(), opts, &reply, &error);
  std::optional<Error> failure;
  // The error copies its text and labels out of reply, which is destroyed next on both paths.
  if (!ok) failure = client_error(error, &reply);
  bson_destroy(&reply);
  if (failure) return *failure;
  return ok_status();
}

// {"writeConcern": {"w": 0}}, built once and only read afterwards.
const bson_t* unacknowledged_opts() {
  static const BsonDoc opts = [] {
    BsonDoc built;
    std::unique_ptr<mongoc_write_concern_t, void (*)(mongoc_write_concern_t*)> concern(
        mongoc_write_concern_new(), mongoc_write_concern_destroy);
    mongoc_write_concern_set_w(concern.get(), MONGOC_WRITE_CONCERN_W_UNACKNOWLEDGED);
    // The setting is copied into built, so the concern can be freed when the lambda ends.
    mongoc_write_concern_append(concern.get(), built.get());
    return built;
  }();
  return opts.get();
}

}  // namespace

template <typename R>
Status Collection<R>::insert_one(const bson_t& doc) {
  return insert_with_id(coll_, doc, nullptr);
}

// The server sends no answer to this write, so success means it was sent, not that it was stored;
// a refusal by the server goes unseen.
template <typename R>
Status Collection<R>::send_one(const bson_t& doc) {
  return insert_with_id(coll_, doc, unacknowledged_opts());
}

// Succeeds also when the filter matches nothing, since the matched count in the reply is not read.
template <typename R>
Status Collection<R>::update_one(const bson_t& filter, const bson_t& set) {
  BsonDoc update;
  bson_append_document(update.get(), "$set", -1, &set);
  bson_t reply;
  bson_error_t error;
  bool ok = mongoc_collection_update_one(coll_, &filter, update.get(), nullptr, &reply, &error);
  std::optional<Error> failure;
  if (!ok) failure = client_error(error, &reply);
  bson_destroy(&reply);
  if (failure) return *failure;
  return ok_status();
}

// Finds and updates in one server command, so no other write can slip in between. The options do
// not ask for the new document, so the record returned is the one from before the update, and a
// caller that wants the new values must fill them in.
template <typename R>
Result<std::optional<R>> Collection<R>::find_one_and_set(const bson_t& filter, const bson_t& set) {
  BsonDoc update;
  bson_append_document(update.get(), "$set", -1, &set);
  std::unique_ptr<mongoc_find_and_modify_opts_t, void (*)(mongoc_find_and_modify_opts_t*)> opts(
      mongoc_find_and_modify_opts_new(), mongoc_find_and_modify_opts_destroy);
  mongoc_find_and_modify_opts_set_update(opts.get(), update.get());
  bson_t reply;
  bson_error_t error;
  bool ok = mongoc_collection_find_and_modify_with_opts(coll_, &filter, opts.get(), &reply, &error);
  // The guard keeps reply alive until return, because doc below borrows its bytes instead of
  // copying them.
  struct ReplyGuard {
    bson_t* reply;
    ~ReplyGuard() { bson_destroy(reply); }
  } guard{&reply};
  if (!ok) return client_error(error, &reply);
  bson_iter_t it;
  // When no document matched, "value" is null and the result is an empty optional.
  if (!bson_iter_init_find(&it, &reply, "value") || !BSON_ITER_HOLDS_DOCUMENT(&it)) return std::optional<R>{};
  std::uint32_t length = 0;
  const std::uint8_t* data = nullptr;
  bson_iter_document(&it, &length, &data);
  bson_t doc;
  if (!bson_init_static(&doc, data, length)) return Error{mongo_error_text("unreadable document"), ErrorCode::Database};
  auto record = read_record<R>(doc);
  // The update has been applied by now: a record that cannot be read fails the call, yet the new
  // values stay stored.
  if (!record) return Error{mongo_error_text(record.error().text), ErrorCode::Database};
  return std::optional<R>(record.take());
}

// The template bodies live here, so a record type used from another source file needs its
// instantiation in this list or the link fails. RegisterLog and Untyped get just their write
// members.
template class Collection<AccountTable>;
template class Collection<ExchangeInfo>;
template class Collection<GateServerInfo>;
template class Collection<PayOrderInfo>;
template Status Collection<RegisterLog>::insert_one(const bson_t&);
template Status Collection<Untyped>::insert_one(const bson_t&);
template Status Collection<Untyped>::send_one(const bson_t&);

Collection<AccountTable> collection_account_table() {
  return {client(), kAccountDb, kAccountTableColl};
}
Collection<ExchangeInfo> collection_exchange() { return {client(), kPlayerDb, kExchangeColl}; }
Collection<GateServerInfo> collection_gate_select() {
  return {client(), kConfigDb, kGateSelectColl};
}
Collection<PayOrderInfo> collection_player_pay() {
  return {client(), kPaymentDb, kPlayerPayColl};
}

// The temporary lease lives until the inner call has returned, which covers the whole query.
Result<std::optional<AccountTable>> find_account_by_acc(std::string_view acc) {
  return find_account_by_acc(client().lease(), acc);
}
Result<std::optional<AccountTable>> find_account_by_acc(const MongoLease& lease, std::string_view acc) {
  return Collection<AccountTable>(lease, kAccountDb, kAccountTableColl).find_one(*filter_by_text("acc", acc));
}

Status insert_account(const AccountTable& account) { return insert_account(client().lease(), account); }
Status insert_account(const MongoLease& lease, const AccountTable& account) {
  BsonDoc doc;
  append_record(*doc, account);
  return Collection<AccountTable>(lease, kAccountDb, kAccountTableColl).insert_one(*doc);
}

Status insert_register_log(const RegisterLog& log) { return insert_register_log(client().lease(), log); }
Status insert_register_log(const MongoLease& lease, const RegisterLog& log) {
  BsonDoc doc;
  append_record(*doc, log);
  return Collection<RegisterLog>(lease, kAccountDb, kRegisterLogColl).insert_one(*doc);
}

namespace {
// Both login updates build their $set here, so they write the same five fields and leave the rest
// of the record alone.
BsonDoc login_set(const LoginUpdate& u) {
  BsonDoc set;
  append_text(*set, "deviceId", u.deviceId);
  bson_append_int32(set.get(), "randkey", -1, u.randkey);
  bson_append_int64(set.get(), "lasttime", -1, u.lasttime);
  append_text(*set, "lastip", u.lastip);
  bson_append_date_time(set.get(), "lastLoginTime", -1, u.lastLoginTime.millis);
  return set;
}
}  // namespace

// An unknown acc still yields success; find_and_update_account_login reports it as an empty
// optional.
Status update_account_login(std::string_view acc, const LoginUpdate& u) {
  return collection_account_table().update_one(*filter_by_text("acc", acc), *login_set(u));
}

Result<std::optional<AccountTable>> find_and_update_account_login(const MongoLease& lease, std::string_view acc,
                                                                  const LoginUpdate& u) {
  return Collection<AccountTable>(lease, kAccountDb, kAccountTableColl)
      .find_one_and_set(*filter_by_text("acc", acc), *login_set(u));
}

Status insert_game_login_log(const bson_t& document) {
  return Collection<Untyped>(client(), kAccountDb, kGameLoginLogColl).insert_one(document);
}

Status send_game_login_log(const MongoLease& lease, const bson_t& document) {
  return Collection<Untyped>(lease, kAccountDb, kGameLoginLogColl).send_one(document);
}

Result<std::optional<AccountTable>> find_account_by_acc_real(std::string_view acc_real) {
  return collection_account_table().find_one(*filter_by_text("acc_real", acc_real));
}

Result<std::optional<PayOrderInfo>> find_player_pay(std::string_view order_id) {
  return collection_player_pay().find_one(*filter_by_text("OrderID", order_id));
}

// Sets both flags to true whatever status is given, and puts no condition on the order's former
// status.
Status update_pay_order_status(std::string_view order_id, std::int32_t status) {
  BsonDoc set;
  bson_append_int32(set.get(), "status", -1, status);
  bson_append_bool(set.get(), "exReward", -1, true);
  bson_append_bool(set.get(), "Process", -1, true);
  return collection_player_pay().update_one(*filter_by_text("OrderID", order_id), *set);
}

Result<std::vector<GateServerInfo>> find_fresh_gates(std::int32_t channel, DateTime now) {
  BsonDoc filter, since;
  bson_append_int32(filter.get(), "channel", -1, channel);
  // The bound is inclusive: a gate updated exactly kGateFreshMillis before now still counts as
  // fresh.
  bson_append_date_time(since.get(), "$gte", -1, now.millis - kGateFreshMillis);
  bson_append_document(filter.get(), "UpdateTime", -1, since.get());
  return collection_gate_select().find(*filter);
}

Result<std::vector<GateServerInfo>> find_all_gates() {
  // An empty filter matches all documents, whatever their channel or age.
  BsonDoc empty;
  return collection_gate_select().find(*empty);
}

Result<std::optional<ExchangeInfo>> find_exchange(std::string_view exchange_id) {
  return collection_exchange().find_one(*filter_by_text("exchangeId", exchange_id));
}

// Not a claim: there is no condition on the old status, and a code that is unknown or already at 0
// yields success as well.
Status update_exchange_used(std::string_view exchange_id) {
  BsonDoc set;
  bson_append_int32(set.get(), "status", -1, 0);
  return collection_exchange().update_one(*filter_by_text("exchangeId", exchange_id), *set);
}

// Builds {"createIndexes": ..., "indexes": [{"key": {"acc": 1}, "name": "acc_1", "unique":
// true}]}. Repeating it with the same definition succeeds without change, but it fails while two
// records share an acc.
Status create_account_index(const MongoLease& lease) {
  BsonDoc command, indexes, index, key;
  bson_append_int32(key.get(), "acc", -1, 1);
  bson_append_document(index.get(), "key", -1, key.get());
  bson_append_utf8(index.get(), "name", -1, "acc_1", -1);
  bson_append_bool(index.get(), "unique", -1, true);
  // BSON arrays are documents keyed by position, so the single element gets the key "0".
  bson_append_document(indexes.get(), "0", -1, index.get());
  // The command name has to be the first field of the document, so it is appended before the
  // indexes.
  bson_append_utf8(command.get(), "createIndexes", -1, kAccountTableColl, -1);
  bson_append_array(command.get(), "indexes", -1, indexes.get());
  Collection<AccountTable> collection(lease, kAccountDb, kAccountTableColl);
  bson_t reply;
  bson_error_t error;
  bool ok = mongoc_collection_write_command_with_opts(collection.raw(), command.get(), nullptr, &reply, &error);
  std::optional<Error> failure;
  if (!ok) failure = client_error(error, &reply);
  bson_destroy(&reply);
  if (failure) return *failure;
  return ok_status();
}

}  // namespace portico::model
