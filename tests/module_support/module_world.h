// The world a module suite runs in, made once per test process: the in-process host
// (host::host_ehandler, set as the engine's handler, its event manager the module's), the
// MongoDB stand-in with the game database and the log database connected to it, the
// configuration tables pointed at a table root, and a logger that keeps every line.
// Suites read what the module wrote through reader connections: log records after the
// log queue's drain (no sleeping), game documents at once.
//
// The log database's writer stops once per process (logic_lobby::exit closes it, else the
// fixture does after the last test): a suite that exits the lobby does so in its last
// test. Test thread only (the module's thread).
#pragma once

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game_brinemor/lobby/logic_lobby.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "sshare/db/bson_doc.h"
#include "sshare/db/db_base.h"
#include "sshare/frame/logger.h"

namespace module_test {

// Keeps every line the module logs, by level. The database workers log from their own
// threads: the lines are kept under a lock and read as copies.
class LineLog final : public CLOG {
 public:
  void info(const char* text) override { keep(info_, text); }
  void infoFmt(const char* fmt, ...) override;
  void error(const char* text) override { keep(error_, text); }
  void errorFmt(const char* fmt, ...) override;
  void debugFmt(const char* fmt, ...) override;
  std::vector<std::string> info_lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return info_;
  }
  std::vector<std::string> error_lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }
  bool has_error(const std::string& part) const;
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    info_.clear();
    error_.clear();
  }

 private:
  void keep(std::vector<std::string>& lines, std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines.push_back(std::move(line));
  }

  mutable std::mutex mutex_;
  std::vector<std::string> info_;
  std::vector<std::string> error_;
};

class ModuleWorld {
 public:
  static constexpr const char* kGameDb = "module_game";
  static constexpr const char* kLogDb = "module_log";

  // Made on first use with the table root `table_root` (tests/fixtures/module/ when empty;
  // later calls ignore the argument). Fails the calling test when the stand-in does not
  // come up.
  static ModuleWorld& get(const std::string& table_root = "");

  host::host_ehandler& host() { return host_; }
  // What a lobby is started with: the module's engine, whose handler is host().
  lobby_engine& engine();
  testsupport::MongoStandin& mongo() { return *mongo_; }
  LineLog& log() { return log_; }

  // The log collection's documents matching `query`, after everything queued so far
  // has been written.
  std::vector<bson_doc> log_docs(const std::string& collection, const bson_doc& query = bson_doc());
  std::vector<bson_doc> game_docs(const std::string& collection, const bson_doc& query = bson_doc());
  // Puts a document into the game database as it is.
  void put_game_doc(const std::string& collection, const bson_doc& doc);
  // Empties a collection of the game or log database.
  void clear_game(const std::string& collection);
  void clear_log(const std::string& collection);

 private:
  explicit ModuleWorld(const std::string& table_root);

  std::unique_ptr<testsupport::MongoStandin> mongo_;
  host::host_ehandler host_;
  LineLog log_;
  db_base game_reader_;
  db_base log_reader_;
};

// The module clock set to `time` and held for its life (ToolHelper::setTime, holdTime): it
// stays at each time set until the next set, so a step lasts exactly what the test sets,
// however long its own work takes.
class ScopedClock {
 public:
  explicit ScopedClock(time_t time);
  ~ScopedClock();
  void set(time_t time);

 private:
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

// A local time of the server's zone: year, month, day, hour, minute, second.
time_t local_time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// The document's element as a number (int32, int64, double or date in ms); NaN when absent.
double number_of(const bson_doc& doc, const std::string& key);

}  // namespace module_test
