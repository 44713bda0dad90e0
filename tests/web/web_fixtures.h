// Fixtures of the web service tests: a working directory with app.toml, config.js and the
// two XML tables, the portico program started in it, a small HTTP client and a reader of
// the service log. One thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "services.h"

namespace webtest {

inline const char* kConfigJs = "var serverConfig = {\"ver\":\"1.0\",\"名\":\"渔\"};\n";

std::string channel_xml();   // rows with ID 5, 7, 7 and 12
std::string rechange_xml();  // rows with ID 1 (Type 13) and 2 (Type 1)

// A working directory holding the default fixtures.
class ServiceDir {
 public:
  // `listen_port` and `mongo_uri` go into app.toml; `extra` lines are appended to it.
  ServiceDir(int listen_port, const std::string& mongo_uri, const std::string& extra = "");
  void write(const std::string& name, const std::string& text);
  void remove(const std::string& name);
  std::string path(const std::string& name = "") const;
  std::string app_toml() const { return app_toml_; }

 private:
  testsupport::TempDir dir_;
  std::string app_toml_;
};

// app.toml text with the given values.
std::string app_toml(int listen_port, const std::string& mongo_uri);

std::string portico_binary();

struct Portico {
  testsupport::ChildProcess process;
  std::string stdout_path;
};
// Starts portico in `dir` with its output in dir/stdout.txt.
void start_portico(Portico& p, const ServiceDir& dir);

struct HttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& name) const;  // first value or ""
  int count(const std::string& name) const;
};
HttpReply http_request(int port, const std::string& method, const std::string& target,
                       const std::map<std::string, std::string>& headers = {},
                       const std::string& body = "");

// The "message" of every line of logs/portico.log.* under `dir`, in order.
std::vector<std::string> log_messages(const std::string& dir);
std::string read_file(const std::string& path);

}  // namespace webtest
