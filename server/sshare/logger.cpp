/*
 * Keeps a replaceable logger pointer; while it is null, callers get the default.
 */
#include "logger.h"

namespace {
CLOG g_default_logger;
CLOG* g_current_logger = nullptr;
}  // namespace

void set_logger(CLOG* logger) { g_current_logger = logger; }

CLOG* get_logger() { return g_current_logger ? g_current_logger : &g_default_logger; }
