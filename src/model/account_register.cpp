#include "model/account_register.h"

#include <openssl/rand.h>

#include <array>
#include <chrono>

#include "blocking_call.h"
#include "logging.h"
#include "model/mongo.h"
#include "model/password_hash.h"
#include "runtime.h"

namespace portico::model {
namespace {

constexpr const char* kMongoTarget = "portico::model::mongo";

std::int64_t now_millis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void random_bytes(unsigned char* out, int n) {
  if (RAND_bytes(out, n) != 1) fatal("the system's secure random generator failed");
}

struct Registration {
  std::string acc, pwd, deviceId, ip, channel;
};

Result<AccountTable> register_blocking(const Registration& r) {
  auto existing = find_account_by_acc(r.acc);
  if (!existing) return existing.error();
  if (existing.value()) return Error{kAccountExists};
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
  if (auto inserted = insert_account(account); !inserted) return inserted.error();
  RegisterLog log{r.acc, account.acc_real, DateTime{now_millis()}, r.ip, r.channel};
  if (auto logged = insert_register_log(log); !logged) return logged.error();
  return account;
}

Result<AccountTable> refresh_blocking(const Registration& r) {
  auto found = find_account_by_acc(r.acc);
  if (!found) return found.error();
  if (!found.value()) return Error{kAccountMissing};
  AccountTable account = std::move(*found.value());
  LOG_DEBUG(kMongoTarget, "{}", log_form(account));
  account.randkey = draw_randkey();
  account.lasttime = now_millis();
  account.lastLoginTime = DateTime{now_millis()};
  LoginUpdate update{r.deviceId, static_cast<std::int32_t>(account.randkey), account.lasttime, r.ip,
                     account.lastLoginTime};
  if (auto updated = update_account_login(r.acc, update); !updated) return updated.error();
  return account;
}

}  // namespace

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
  auto register_it = [r] { return register_blocking(*r); };
  co_return co_await run_blocking(runtime().blocking(), std::move(register_it));
}

boost::asio::awaitable<Result<AccountTable>> update_account_login(std::string acc, std::string deviceId,
                                                                  std::string ip) {
  auto r = std::make_shared<const Registration>(Registration{std::move(acc), "", std::move(deviceId), std::move(ip), ""});
  auto refresh = [r] { return refresh_blocking(*r); };
  co_return co_await run_blocking(runtime().blocking(), std::move(refresh));
}

}  // namespace portico::model
