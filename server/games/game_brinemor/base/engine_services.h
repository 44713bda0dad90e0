// The log database as the engine and the lobby reach it: fish_space::db_log, a db_base
// singleton with its writer thread, created by the engine's init. Game thread only.
#pragma once

#include <string>

namespace fish_space {
class db_log;
}

// db_base::init of fish_space::db_log with (url, name).
void log_db_init(const std::string& url, const std::string& name);
// Closes the log database; its writer stops.
void log_db_close();
// The log database singleton; null before log_db_init.
fish_space::db_log* log_db();
