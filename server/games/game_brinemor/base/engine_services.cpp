#include "game_brinemor/base/engine_services.h"

#include "sshare/db/db_log.h"

namespace {
// Set once the engine has initialised the log database; the singleton (and its writer
// thread) is not created before that.
bool g_log_db_started = false;
bool g_default_server = false;
}  // namespace

void log_db_init(const std::string& url, const std::string& name) {
  fish_space::db_log::get_instance()->init(url, name);
  g_log_db_started = true;
}

void log_db_close() {
  if (g_log_db_started) fish_space::db_log::get_instance()->close();
}

fish_space::db_log* log_db() { return g_log_db_started ? fish_space::db_log::get_instance() : nullptr; }

bool is_default_server() { return g_default_server; }

void set_default_server(bool is_default) { g_default_server = is_default; }
