// Log capture for the handler suites: the error lines of the registry's logger and the
// records of server_lg, each kept while the capturing object lives. Test thread only.
#pragma once

#include <boost/log/attributes/named_scope.hpp>
#include <boost/log/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/make_shared.hpp>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "common/server_log.h"
#include "sshare/frame/logger.h"

struct ErrorLines : CLOG {
  std::vector<std::string> lines;
  void errorFmt(const char* fmt, ...) override {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    lines.push_back(text);
  }
};

// Keeps every server_lg record: its severity, text and named scopes (outermost first,
// each as "<file>:<line> <name>").
class record_backend : public boost::log::sinks::basic_sink_backend<boost::log::sinks::synchronized_feeding> {
 public:
  struct record {
    int severity;
    std::string text;
    std::vector<std::string> scopes;
  };
  void consume(const boost::log::record_view& rec) {
    auto level = rec["Severity"].extract<severity_levels>();
    auto text = rec["Message"].extract<std::string>();
    std::vector<std::string> scopes;
    if (auto list = rec[kServerLogScope].extract<boost::log::attributes::named_scope_list>()) {
      for (const boost::log::attributes::named_scope_entry& entry : *list) {
        scopes.push_back(std::string(entry.file_name.c_str()) + ":" + std::to_string(entry.line) + " " +
                         entry.scope_name.c_str());
      }
    }
    records.push_back({level ? static_cast<int>(*level) : -1, text ? *text : std::string(), std::move(scopes)});
  }
  std::vector<record> records;
};

class ServerRecords {
 public:
  ServerRecords() : backend_(boost::make_shared<record_backend>()) {
    sink_ = boost::make_shared<boost::log::sinks::synchronous_sink<record_backend>>(backend_);
    boost::log::core::get()->add_sink(sink_);
  }
  ~ServerRecords() { boost::log::core::get()->remove_sink(sink_); }
  const std::vector<record_backend::record>& records() const { return backend_->records; }

 private:
  boost::shared_ptr<record_backend> backend_;
  boost::shared_ptr<boost::log::sinks::synchronous_sink<record_backend>> sink_;
};

