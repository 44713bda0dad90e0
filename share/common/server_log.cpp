/*
 * Turns severity levels into text, builds the process-wide logger on first use and records
 * exceptions thrown as pointers. The logger stamps records with their severity and open scopes;
 * setup_console_log attaches a sink that prints the urgent ones to std::clog.
 */
#include "common/server_log.h"

#include <boost/core/null_deleter.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/support/date_time.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>
#include <boost/make_shared.hpp>

#include <iostream>
#include <memory>

namespace {
constexpr const char* kLevelNames[] = {"emergency", "alert",  "critical", "error",
                                       "warning",   "notice", "info",     "debug"};
}  // namespace

std::ostream& operator<<(std::ostream& stream, severity_levels level) {
  // The number indexes kLevelNames, so the table must keep the enumerators' order: 3 prints
  // "error", while 9 is outside the table and prints "9".
  int value = static_cast<int>(level);
  if (value >= 0 && value < static_cast<int>(std::size(kLevelNames))) return stream << kLevelNames[value];
  return stream << value;
}

BOOST_LOG_GLOBAL_LOGGER_INIT(server_lg, boost::log::sources::severity_logger_mt<severity_levels>) {
  boost::log::sources::severity_logger_mt<severity_levels> logger;
  logger.add_attribute(kServerLogScope, boost::log::attributes::named_scope());
  return logger;
}

void server_log_owned_exception(std::exception* caught) {
  // Taking ownership first frees the exception even if writing the record throws.
  const std::unique_ptr<std::exception> owned(caught);
  SERVER_LOG(error) << (owned ? owned->what() : "null exception");
}

BOOST_LOG_ATTRIBUTE_KEYWORD(server_log_severity, "Severity", severity_levels)

void setup_console_log() {
  namespace logging = boost::log;
  namespace expr = boost::log::expressions;
  logging::add_common_attributes();
  auto backend = boost::make_shared<logging::sinks::text_ostream_backend>();
  // std::clog is a static object, so the shared_ptr gets a deleter that does nothing.
  backend->add_stream(boost::shared_ptr<std::ostream>(&std::clog, boost::null_deleter()));
  backend->auto_flush(true);
  auto sink = boost::make_shared<logging::sinks::synchronous_sink<logging::sinks::text_ostream_backend>>(backend);
  sink->set_formatter(expr::stream
                      << expr::format_date_time<boost::posix_time::ptime>("TimeStamp", "[%Y-%m-%d,%H:%M:%S.%f]")
                      << " <" << server_log_severity << ">: " << expr::smessage);
  // Lower numbers are more urgent: error (3) passes, warning (4) is dropped, by this sink alone.
  sink->set_filter(server_log_severity <= severity_levels::error);
  logging::core::get()->add_sink(sink);
}
