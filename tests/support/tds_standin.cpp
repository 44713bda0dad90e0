/*
 * Runs the Python server as a child process and steers it over its control port. The constructor
 * starts the process and learns both ports from its output; control() then opens one connection
 * per command and collects reply lines until a closing status line. The public calls wrap it, and
 * statements() and query() cut its lines into fields with split_fields. Between pause() and
 * resume() no control command may be sent: control() waits for its reply without a time limit.
 */
#include "tds_standin.h"

#include <arpa/inet.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace testsupport {

namespace {

// Doubles each quote inside the value, so ab"c;d becomes "ab""c;d" and the semicolon stays part of
// the value.
std::string quoted_value(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// A field that is exactly \N is NULL, while an empty field is an empty string. Any other escaped
// character stands for itself, so a double backslash gives one.
std::optional<std::string> unescape(const std::string& field) {
  if (field == "\\N") return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    char next = field[++i];
    out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

// Cuts at the tabs before unescaping, so an escaped tab inside a value does not split it. An empty
// line gives one empty field.
std::vector<std::optional<std::string>> split_fields(const std::string& line) {
  std::vector<std::optional<std::string>> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

std::string TdsStandin::schema_file() { return source_dir() + "/data/sql/schema.sql"; }

std::string TdsStandin::default_fixture() { return source_dir() + "/tests/fixtures/sql/standin.sql"; }

TdsStandin::TdsStandin(std::string fixture, std::string user, std::string password)
    : user_(std::move(user)), password_(std::move(password)) {
  log_path_ = data_.path() + "/statements.jsonl";
  const std::string output = data_.path() + "/standin.out";
  process_.start({kStandinPython, source_dir() + "/tools/standins/tds_standin.py", "--port", "0", "--control-port", "0",
                  "--user", user_, "--password", password_, "--fixture", schema_file(), "--fixture", fixture,
                  "--data-dir", data_.path(), "--log", log_path_},
                 output);
  port_ = announced_port(process_, output, "tds-standin listening on ");
  // Without the first port the second wait is skipped, and the one check below covers both. On the
  // throw the members are still destroyed, process_ before data_, so the child ends before its
  // folder goes.
  control_port_ = port_ ? announced_port(process_, output, "tds-standin control on ") : 0;
  if (!control_port_) throw std::runtime_error("tds stand-in did not start; see " + output);
}

TdsStandin::~TdsStandin() { process_.stop(); }

std::string TdsStandin::connection_string(const std::string& database) const {
  return "server=127.0.0.1," + std::to_string(port_) + ";database=" + database + ";user id=" + user_ +
         ";password=" + quoted_value(password_) + ";";
}

std::vector<std::string> TdsStandin::control(const std::string& command) const {
  int fd = connect_loopback(control_port_);
  if (fd < 0) throw std::runtime_error("tds stand-in control: connect failed");
  std::string line = command + "\n";
  // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end the
  // test program.
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    ::close(fd);
    throw std::runtime_error("tds stand-in control: send failed");
  }
  std::vector<std::string> lines;
  std::string buffer;
  char chunk[4096];
  for (;;) {
    std::size_t newline;
    // One recv may bring several lines or part of one; the rest stays in buffer until its newline
    // arrives.
    while ((newline = buffer.find('\n')) != std::string::npos) {
      std::string reply = buffer.substr(0, newline);
      buffer.erase(0, newline + 1);
      if (reply == "ok") {
        ::close(fd);
        return lines;
      }
      if (reply.rfind("error ", 0) == 0) {
        ::close(fd);
        throw std::runtime_error("tds stand-in control: " + unescape(reply.substr(6)).value_or(""));
      }
      lines.push_back(std::move(reply));
    }
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    // An end before the status line is an error even when lines have arrived, so no caller takes a
    // cut list for a whole one.
    if (got <= 0) {
      ::close(fd);
      throw std::runtime_error("tds stand-in control: connection closed");
    }
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
}

std::vector<TdsStandin::Statement> TdsStandin::statements() const {
  std::vector<Statement> out;
  for (const std::string& line : control("statements")) {
    auto fields = split_fields(line);
    if (fields.size() < 4) continue;
    Statement statement{fields[0].value_or(""), fields[1].value_or(""), fields[2].value_or(""),
                        fields[3].value_or(""), {}};
    // Type and value alternate from field 4 on: 8 fields give two parameters, and a type without a
    // value is dropped.
    for (std::size_t i = 4; i + 1 < fields.size(); i += 2)
      statement.params.push_back(Param{fields[i].value_or(""), fields[i + 1]});
    out.push_back(std::move(statement));
  }
  return out;
}

std::vector<TdsStandin::Statement> TdsStandin::statements(const std::string& kind) const {
  std::vector<Statement> out;
  for (auto& statement : statements())
    if (statement.kind == kind) out.push_back(std::move(statement));
  return out;
}

void TdsStandin::clear_statements() { control("clear_statements"); }

void TdsStandin::set_refuse_logins(bool refuse) { control(refuse ? "refuse_logins on" : "refuse_logins off"); }

void TdsStandin::drop_after(const std::string& pattern) { control("drop_after " + pattern); }

void TdsStandin::pause() { (void)stop_process(process_.pid()); }
void TdsStandin::resume() { ::kill(process_.pid(), SIGCONT); }

int TdsStandin::drop_connections() {
  auto lines = control("drop_connections");
  return lines.empty() ? 0 : std::stoi(lines.front());
}

TdsStandin::Rows TdsStandin::query(const std::string& database, const std::string& sql) const {
  // A newline would end the command early. As the text becomes one line, sql must not hold a "--"
  // comment, which would swallow the rest.
  std::string one_line = sql;
  for (char& c : one_line)
    if (c == '\n' || c == '\r') c = ' ';
  Rows rows;
  for (const std::string& line : control("query " + database + " " + one_line)) rows.push_back(split_fields(line));
  return rows;
}

}  // namespace testsupport
