// LOGIN_FAIL_CACHE: failed login attempts per account name (byte-for-byte key), at most
// 10000 entries, each lapsing 900 s after its last write or its last read. Built on first
// use; any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "model/ttl_cache.h"

namespace portico::model {

inline constexpr std::size_t kLoginFailCapacity = 10000;
inline constexpr std::chrono::seconds kLoginFailTtl{900};
inline constexpr std::chrono::seconds kLoginFailTti{900};

using LoginFailCache = TtlCache<std::string, std::int32_t>;

// The process-wide cache (init_login_fail_cache on first access).
LoginFailCache& LOGIN_FAIL_CACHE();

}  // namespace portico::model
