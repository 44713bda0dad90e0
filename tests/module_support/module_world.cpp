/*
 * Builds the one environment that module suites share and gives them ways to read and reset it.
 * The constructor connects the module to its logger, tables, host and databases before a test can
 * start a lobby. The module writes through its own database objects, while tests look through two
 * separate readers on the same server. Game documents can be read directly, but log records pass
 * through a queue that must be drained first.
 */
#include "module_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/engine/game_engine.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/xml_table.h"

namespace module_test {

namespace {

// Stops the log database's writer after the last test, while everything it reads is
// still alive (a writer left running would drain during the process's exit).
class LogWriterStop final : public ::testing::Environment {
 public:
  // The log database may already be closed by a suite that exited the lobby, so the pointer is
  // checked before closing.
  void TearDown() override {
    if (log_db()) log_db_close();
  }
};
::testing::Environment* const g_log_writer_stop = ::testing::AddGlobalTestEnvironment(new LogWriterStop);

// Text beyond 2047 characters is cut off. The call uses up args, so a caller cannot format from
// the same list twice.
std::string format(const char* fmt, va_list args) {
  char text[2048];
  std::vsnprintf(text, sizeof text, fmt, args);
  return text;
}

}  // namespace

void LineLog::infoFmt(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  keep(info_, format(fmt, args));
  va_end(args);
}

void LineLog::errorFmt(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  keep(error_, format(fmt, args));
  va_end(args);
}

// Debug lines are formatted and then dropped, so tests cannot search for them.
void LineLog::debugFmt(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  (void)format(fmt, args);
  va_end(args);
}

bool LineLog::has_error(const std::string& part) const {
  // Works on a copy, so the lock is not held during the search.
  for (const std::string& line : error_lines()) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

ModuleWorld& ModuleWorld::get(const std::string& table_root) {
  static ModuleWorld* world = new ModuleWorld(table_root);  // lives until the process ends
  return *world;
}

ModuleWorld::ModuleWorld(const std::string& table_root) : mongo_(std::make_unique<testsupport::MongoStandin>()) {
  set_logger(&log_);
  xml_table::setConfigRoot(table_root.empty() ? testsupport::source_dir() + "/tests/fixtures/module/"
                                              : table_root);
  game_engine::get_instance()->set_ehandler(&host_);
  set_event_manager(host_.get_event_manager());
  db_game::get_instance()->init(mongo_->host_port(), kGameDb);
  log_db_init(mongo_->host_port(), kLogDb);
  game_reader_.init(mongo_->host_port(), kGameDb);
  log_reader_.init(mongo_->host_port(), kLogDb);
}

lobby_engine& ModuleWorld::engine() { return *game_engine::get_instance(); }

std::vector<bson_doc> ModuleWorld::log_docs(const std::string& collection, const bson_doc& query) {
  // Without the drain, records still in the queue would be missing from the result.
  if (fish_space::db_log* log = log_db()) log->drain_and_wait();
  std::vector<bson_doc> out;
  log_reader_.find(out, collection, query);
  return out;
}

std::vector<bson_doc> ModuleWorld::game_docs(const std::string& collection, const bson_doc& query) {
  std::vector<bson_doc> out;
  game_reader_.find(out, collection, query);
  return out;
}

void ModuleWorld::put_game_doc(const std::string& collection, const bson_doc& doc) {
  // The insert answers with an error text, and an empty one means success.
  EXPECT_EQ(game_reader_.insert(collection, doc), "") << collection;
}

void ModuleWorld::clear_game(const std::string& collection) { (void)game_reader_.clearTable(collection); }

void ModuleWorld::clear_log(const std::string& collection) {
  // Draining first keeps records queued earlier from landing in the collection after it was
  // emptied.
  if (fish_space::db_log* log = log_db()) log->drain_and_wait();
  (void)log_reader_.clearTable(collection);
}

// The earlier clock state is not saved, so these objects must not be nested: the inner one would
// end the outer one's hold.
ScopedClock::~ScopedClock() {
  ToolHelper::get_instance()->holdTime(false);
  ToolHelper::get_instance()->setTime(0);
}

ScopedClock::ScopedClock(time_t time) {
  ToolHelper::get_instance()->holdTime(true);
  set(time);
}

void ScopedClock::set(time_t time) { ToolHelper::get_instance()->setTime(time); }

time_t local_time(int year, int month, int day, int hour, int minute, int second) {
  return mktime_local(year, month, day, hour, minute, second);
}

double number_of(const bson_doc& doc, const std::string& key) {
  const auto e = doc.get(key);
  // NaN equals nothing, itself included, so an equality check on an absent or non-numeric element
  // fails instead of passing as 0.
  if (!e) return std::numeric_limits<double>::quiet_NaN();
  switch (e->type()) {
    case BSON_TYPE_INT32: return e->int32();
    case BSON_TYPE_INT64: return static_cast<double>(e->int64());
    case BSON_TYPE_DOUBLE: return e->dbl();
    case BSON_TYPE_DATE_TIME: return static_cast<double>(e->date_ms());
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

}  // namespace module_test
