// server_log: the process-wide severity log for errors that escape a packet handler. The
// module adds no sink; setup_console_log adds a console sink for programs that want one.
// Any thread may write records.
#pragma once

#include <boost/log/attributes/named_scope.hpp>
#include <boost/log/sources/global_logger_storage.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>

#include <exception>
#include <ostream>

enum class severity_levels {
  emergency = 0,
  alert = 1,
  critical = 2,
  error = 3,
  warning = 4,
  notice = 5,
  info = 6,
  debug = 7,
};

// Prints the level's name; a value above 7 prints as its number.
std::ostream& operator<<(std::ostream& stream, severity_levels level);

// Its records carry the attribute "Scope", the named scopes (boost::log::attributes::
// named_scope_list) open on the writing thread.
BOOST_LOG_GLOBAL_LOGGER(server_lg, boost::log::sources::severity_logger_mt<severity_levels>)

// The name of the records' scope attribute.
inline constexpr const char* kServerLogScope = "Scope";

// Adds a sink on std::clog: "[%Y-%m-%d,%H:%M:%S.%f] <severity>: message", severity error
// and more urgent only.
void setup_console_log();

// Writes one record at severity_levels::`level` to server_lg: SERVER_LOG(error) << text.
#define SERVER_LOG(level) BOOST_LOG_SEV(server_lg::get(), severity_levels::level)

// The record text of an exception that is no std::exception.
inline constexpr const char* kServerLogUnknownException = "unknown exception";

// Writes the record of an exception thrown as a pointer (its text; a null pointer as
// "null exception") and deletes it.
void server_log_owned_exception(std::exception* caught);

// The body of a packet handler (or of another edge that must not throw), the arguments
// after `failed`: an exception escaping it, in any form, is written to server_lg at
// severity error with its text and the enclosing function returns `failed`. The record
// carries the named scopes open around it (its "Scope" attribute): an edge opens its own
// with BOOST_LOG_FUNCTION before the guard. An exception thrown as a pointer to std::exception is
// deleted after its record.
#define SERVER_LOG_GUARDED_OR(failed, ...)                                   \
  try {                                                                      \
    __VA_ARGS__                                                              \
  } catch (std::exception* caught) {                                         \
    server_log_owned_exception(caught);                                      \
    return failed;                                                           \
  } catch (const std::exception& caught) {                                   \
    SERVER_LOG(error) << caught.what();                                      \
    return failed;                                                           \
  } catch (...) {                                                            \
    SERVER_LOG(error) << kServerLogUnknownException;                         \
    return failed;                                                           \
  }

// SERVER_LOG_GUARDED_OR answering false: the packet handlers' guard.
#define SERVER_LOG_GUARDED(...) SERVER_LOG_GUARDED_OR(false, __VA_ARGS__)
