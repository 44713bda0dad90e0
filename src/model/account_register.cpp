#include "model/account_register.h"

#include <sys/random.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "model/call_gate.h"
#include "logging.h"
#include "model/mongo.h"
#include "model/password_hash.h"
#include "runtime.h"

namespace portico::model {
namespace {

constexpr std::int64_t kAccountIndexRetryMillis = 60 * 1000;

std::int64_t now_millis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// From the kernel's generator directly: a login draws a few bytes, and the library's
// per-thread generators cost more than the system call across the blocking threads.
void random_bytes(unsigned char* out, int n) {
  std::size_t filled = 0;
  while (filled < static_cast<std::size_t>(n)) {
    ssize_t got = getrandom(out + filled, static_cast<std::size_t>(n) - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) fatal("the system's secure random generator failed");
    filled += static_cast<std::size_t>(got);
  }
}

struct Registration {
  std::string acc, pwd, deviceId, ip, channel;
};

// The unique index on "acc" that makes a second record of one account a duplicate-key
// answer. Made once per process; until it exists a registration tries again at most once
// a minute (MongoDB may be down, or old duplicates may stand in the way). A login that
// comes while another is making it waits for that try: without the index, two first
// logins of one account could both insert.
void ensure_account_index(const MongoLease& lease) {
  static std::atomic<bool> made{false};
  static std::mutex trying;
  static std::int64_t next_try = 0;  // guarded by trying
  if (made.load(std::memory_order_acquire)) return;
  const std::lock_guard<std::mutex> lock(trying);
  if (made.load(std::memory_order_relaxed)) return;
  const std::int64_t now = now_millis();
  if (now < next_try) return;
  next_try = now + kAccountIndexRetryMillis;
  auto created = create_account_index(lease);
  if (created) {
    made.store(true, std::memory_order_release);
    return;
  }
  LOG_ERROR(kMongoTarget, "unique index on AccountTable.acc not made: {}", created.error().text);
}

// The new record and its RegisterLog, once no record of r.acc was found.
Result<AccountTable> insert_registration(const MongoLease& lease, const Registration& r) {
  AccountTable account;
  account.acc = r.acc;
  account.acc_real = make_acc_real();
  account.pwd = hash_password(r.pwd);
  account.randkey = draw_randkey();
  account.lasttime = now_millis();
  account.regedittime = DateTime{now_millis()};
  account.regeditip = r.ip;
  account.updatepwd = false;
  account.lastip = r.ip;
  account.deviceId = r.deviceId;
  account.lastLoginTime = DateTime{now_millis()};
  // A concurrent first login may have inserted it since the find: the index refuses this
  // one, and the account is then registered already.
  if (auto inserted = insert_account(lease, account); !inserted) {
    if (inserted.error().code == ErrorCode::Duplicate) return Error{kAccountExists, ErrorCode::Duplicate};
    return inserted.error();
  }
  RegisterLog log{r.acc, account.acc_real, DateTime{now_millis()}, r.ip, r.channel};
  if (auto logged = insert_register_log(lease, log); !logged) return logged.error();
  return account;
}

Result<AccountTable> register_blocking(const Registration& r) {
  const MongoLease lease = MONGO_CLIENT.get()->lease();
  ensure_account_index(lease);
  auto existing = find_account_by_acc(lease, r.acc);
  if (!existing) return existing.error();
  if (existing.value()) return Error{kAccountExists, ErrorCode::Duplicate};
  return insert_registration(lease, r);
}

// The refreshed record, or none when r.acc has none: the found record with the new
// randkey, lasttime and lastLoginTime (its deviceId and lastip as they were).
Result<std::optional<AccountTable>> refresh_found(const MongoLease& lease, const Registration& r) {
  const std::uint32_t randkey = draw_randkey();
  const std::int64_t lasttime = now_millis();
  const DateTime login_time{now_millis()};
  LoginUpdate update{r.deviceId, static_cast<std::int32_t>(randkey), lasttime, r.ip, login_time};
  auto found = find_and_update_account_login(lease, r.acc, update);
  if (!found) return found.error();
  if (!found.value()) return found;
  AccountTable& account = *found.value();
  LOG_DEBUG(kMongoTarget, "{}", log_form(account));
  account.randkey = randkey;
  account.lasttime = lasttime;
  account.lastLoginTime = login_time;
  return found;
}

Result<AccountTable> refresh_blocking(const MongoLease& lease, const Registration& r) {
  auto refreshed = refresh_found(lease, r);
  if (!refreshed) return refreshed.error();
  if (!refreshed.value()) return Error{kAccountMissing};
  return std::move(*refreshed.value());
}

}  // namespace

Result<AccountTable> login_account_record(const MongoLease& lease, const std::string& acc, const std::string& pwd,
                                          const std::string& deviceId, const std::string& ip,
                                          const std::string& channel) {
  const Registration r{acc, pwd, deviceId, ip, channel};
  ensure_account_index(lease);
  auto refreshed = refresh_found(lease, r);
  if (!refreshed) return refreshed.error();
  if (refreshed.value()) return std::move(*refreshed.value());
  auto registered = insert_registration(lease, r);
  if (registered || registered.error().code != ErrorCode::Duplicate) return registered;
  return refresh_blocking(lease, r);
}

std::uint32_t draw_randkey() {
  std::uint32_t value = 0;
  random_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
  return value % kRandkeyModulus;
}

std::string make_acc_real() {
  std::array<unsigned char, 16> bytes{};
  random_bytes(bytes.data(), static_cast<int>(bytes.size()));
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

boost::asio::awaitable<Result<AccountTable>> register_account(std::string acc, std::string pwd,
                                                              std::string deviceId, std::string ip,
                                                              std::string channel) {
  auto r = std::make_shared<const Registration>(
      Registration{std::move(acc), std::move(pwd), std::move(deviceId), std::move(ip), std::move(channel)});
  auto call = [r] { return register_blocking(*r); };
  co_return co_await run_mongo(std::move(call));
}

boost::asio::awaitable<Result<AccountTable>> update_account_login(std::string acc, std::string deviceId,
                                                                  std::string ip) {
  auto r = std::make_shared<const Registration>(Registration{std::move(acc), "", std::move(deviceId), std::move(ip), ""});
  auto call = [r] { return refresh_blocking(MONGO_CLIENT.get()->lease(), *r); };
  co_return co_await run_mongo(std::move(call));
}

}  // namespace portico::model
