/*
 * Puts up the world the ranked-room suites play in. Suite set-up loads the fixture tables and
 * moves the whole process into their folder; each test then gets a lobby whose rooms are bound
 * last, once what they depend on is there. The mail counter works beside this, through a hook on
 * the shared host.
 */
#include "grade_rooms_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"
#include "game_brinemor/tables/fish_giantsharkranking.h"
#include "module_world.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"

namespace grade_rooms_test {

void set_shark_ranking(int32_t limit) {
  auto& ranking = Fish_GiantSharkRanking::instance()->getMapData();
  ranking.clear();
  Fish_GiantSharkRankingData places{};
  places.mID = 1;
  places.mStartRank = 1;
  places.mEndRank = 20;
  places.mLimit = limit;
  ranking[1] = places;
}

places_at_mails::places_at_mails(std::string collection) : collection_(std::move(collection)) {
  // The baseline is taken before the hook is set: with 3 documents here and 5 at a mail, that mail
  // records 2. The collection must not be emptied below it meanwhile, as the unsigned difference
  // would wrap.
  before_ = written();
  module_test::ModuleWorld::get().host().set_mail_hook(
      [this](const host::recorded_mail&) { places_.push_back(written() - before_); });
}

// The hook holds this object's address, so it must not outlive it.
places_at_mails::~places_at_mails() { module_test::ModuleWorld::get().host().set_mail_hook({}); }

size_t places_at_mails::written() const {
  if (db_worker* worker = db_game::get_instance()->get_worker()) {
    // A timeout fails the test but does not stop the count.
    EXPECT_TRUE(worker->settle_all(std::chrono::seconds(20))) << "the posted writes are written";
  }
  return module_test::ModuleWorld::get().game_docs(collection_).size();
}

void GradeRoomsTest::SetUpTestSuite() {
  const std::string root = testsupport::source_dir() + "/tests/fixtures/grade_rooms/";
  module_test::ModuleWorld::get(root);
  // The rooms' spawn files are named relative to the table root, as the shipped set's are.
  std::filesystem::current_path(root);
}

void GradeRoomsTest::SetUp() {
  SeatingTest::SetUp();
  lobby->bind_rooms();
}

std::unique_ptr<module_test::TaskCounters> SharkRoomTest::tasks_;

void SharkRoomTest::SetUpTestSuite() {
  GradeRoomsTest::SetUpTestSuite();
  tasks_ = std::make_unique<module_test::TaskCounters>();
}

void SharkRoomTest::TearDownTestSuite() { tasks_.reset(); }

void SharkRoomTest::SetUp() {
  // Skips GradeRoomsTest::SetUp, which would bind the rooms before the systems exist.
  SeatingTest::SetUp();
  // Runs once per process, at the first test.
  static const bool systems = [] {
    GlobalSysMgr::get_instance()->init();
    return true;
  }();
  (void)systems;
  sys = GlobalSysMgr::get_instance()->get_sys<fish_armedshark_grade::ArmedSharkGradeSys>();
  ASSERT_TRUE(sys);
  set_shark_ranking(100);
  sys->loadConfig();
  lobby->bind_rooms();
  world.clear_game(tbl_brinemorArmedSharkPlayer);
  tasks_->clear();
}

module_test::task_map SharkRoomTest::tasks_of(int64_t id) const {
  return tasks_->counters(static_cast<uint32_t>(id));
}

}  // namespace grade_rooms_test
