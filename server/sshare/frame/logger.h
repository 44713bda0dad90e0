// Logger access of the module: every log line is get_logger() followed by one level entry.
// The logger object belongs to the host (handed over through setLogObj); until then a
// built-in logger that does nothing is current. Set on the host's thread before use.
#pragma once

#include <cstdarg>
#include <string>

// The logger interface. The order of the virtual operations is fixed: the host's
// object is called through this table.
class CLOG {
 public:
  virtual ~CLOG() {}
  virtual void init(const std::string& /*dir*/, const std::string& /*prefix*/) {}
  virtual void stop() {}
  virtual void crit(const char* /*text*/) {}
  virtual void critStr(const std::string& /*text*/) {}
  virtual void critFmt(const char* /*fmt*/, ...) {}
  virtual void error(const char* /*text*/) {}
  virtual void errorStr(const std::string& /*text*/) {}
  virtual void errorFmt(const char* /*fmt*/, ...) {}
  virtual void warn(const char* /*text*/) {}
  virtual void warnStr(const std::string& /*text*/) {}
  virtual void warnFmt(const char* /*fmt*/, ...) {}
  virtual void info(const char* /*text*/) {}
  virtual void infoStr(const std::string& /*text*/) {}
  virtual void infoFmt(const char* /*fmt*/, ...) {}
  virtual void infoFmtV(const char* /*fmt*/, va_list /*args*/) {}
  virtual void debug(const char* /*text*/) {}
  virtual void debugStr(const std::string& /*text*/) {}
  virtual void debugFmt(const char* /*fmt*/, ...) {}
};

// Stores the current logger (not owned); null makes the default logger current again.
void set_logger(CLOG* logger);
// The current logger; never null.
CLOG* get_logger();

// When `name` is empty, get_process_name() gives it; then, only when a logger was set,
// calls its init with the directory "logs/" + name and the prefix name.
void init_log(const std::string& name);
// Only when a logger was set, calls its stop.
void stop_log();
// The running program's file name without its folder and without its last extension.
std::string get_process_name();
