/*
 * Runs without a log database: init and close do nothing, log_db returns null.
 */
#include "engine_services.h"

void log_db_init(const std::string& /*url*/, const std::string& /*name*/) {}

void log_db_close() {}

fish_space::db_log* log_db() { return nullptr; }
