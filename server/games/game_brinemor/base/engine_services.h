// The engine's services every folder reaches: the log database (fish_space::db_log, a
// db_base singleton with its writer thread, created by the engine's init), whether this
// server is the default one and the host's handler. Game thread only.
#pragma once

#include <string>

class i_game_ehandler;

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

// The host's handler the engine was given (its texts and mails); null before it has one.
// Defined with the engine (engine/game_engine.cpp).
i_game_ehandler* host_handler();
