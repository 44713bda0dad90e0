// The module's four Redis caches, each a process-wide CRedisClient. The engine connects
// them at start-up from the host configuration; users test isConnected before sending.
// Threads: the game thread only.
#pragma once

#include "sshare/db/redis_base.h"
#include "sshare/frame/enable_singleton.h"

class global_cache : public CRedisClient, public enable_singleton<global_cache> {};
class grandprix_cache : public CRedisClient, public enable_singleton<grandprix_cache> {};
class rank_cache : public CRedisClient, public enable_singleton<rank_cache> {};
class task_cache : public CRedisClient, public enable_singleton<task_cache> {};
