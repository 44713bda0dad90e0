/*
 * Keeps one failed-login cache for the process behind a function-local Lazy, so it is built when a
 * caller first asks for it.
 */
#include "model/login_fail_cache.h"

#include "process_value.h"

namespace portico::model {
namespace {
std::shared_ptr<LoginFailCache> init_login_fail_cache() {
  return std::make_shared<LoginFailCache>(
      LoginFailCache::Settings{kLoginFailCapacity, kLoginFailTtl, kLoginFailTti});
}
}  // namespace

LoginFailCache& LOGIN_FAIL_CACHE() {
  static Lazy<LoginFailCache> holder(init_login_fail_cache);
  return holder.get();
}

}  // namespace portico::model
