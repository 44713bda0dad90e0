// The engine's services every folder reaches: the log database (fish_space::db_log, a
// db_base singleton with its writer thread, created by the engine's init) and whether this
// server is the default one. Game thread only.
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

// Whether this server is the default one (the host configuration's "isDefaultServer"), as
// the engine's init set it; false until then.
bool is_default_server();
void set_default_server(bool is_default);
