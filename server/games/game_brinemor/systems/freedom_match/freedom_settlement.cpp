// FreedomMatchSys's live lists, the stage settlement with its mails, and the start's
// catch-up.
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/systems/freedom_match/freedom_match_proxy.h"
#include "game_brinemor/systems/freedom_match/freedom_match_records.h"
#include "game_brinemor/systems/freedom_match/freedom_match_sys.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "game_brinemor/tables/fish_arenafreerankingcfg.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"

using fish_freedom_match::rank_rows;
using fish_freedom_match::stage_key;

// Named apart from the system's other sources, which a unity build compiles together.
namespace freedom_settling {

int64_t settle_today() { return ToolHelper::get_instance()->getTodayZeroTime(); }

// getStageRank answers by reference, so a miss needs rows that outlive the call. This one static
// empty vector serves every such miss.
const rank_rows& no_rows() {
  static const rank_rows none;
  return none;
}

// The first Fish_ArenaFreeRankingCFG row (by ID) of the room covering the place: its item
// and count; none when no row covers it.
std::vector<int32_t> reward_of(int32_t room_id, int rank) {
  // Ordered by ID, so begin() is the lowest matching ID in whatever order getMapData walks. If row
  // 7 covers places 1 to 10 and row 4 covers 1 to 3, place 2 takes row 4 and place 5 takes row 7.
  std::map<int, const Fish_ArenaFreeRankingCFGData*> rows;
  for (const auto& [id, row] : Fish_ArenaFreeRankingCFG::instance()->getMapData()) {
    if (row.mType == room_id && row.mStartRank <= rank && rank <= row.mEndRank) rows[id] = &row;
  }
  if (rows.empty()) return {};
  const Fish_ArenaFreeRankingCFGData* first = rows.begin()->second;
  return {first->mRewardItem, first->mRewardCount};
}

// Ends the settled stage's standing in every "freedomMatchPlayer" document, through the
// worker: its score, rank score, bullets, time and stage go, the day's join count (the next
// join's fee) and its day stay.
void clear_stage_standings() {
  // No query is set on the write: it is not limited to a room, a day or a stage, so it must follow
  // the reads of both rooms.
  db_worker::write w;
  w.what = db_worker::write::kind::update;
  w.collection = tbl_freedomMatchPlayer;
  // A rankScore of 0 also takes the document out of loadStageRank's query, which asks for a score
  // above 0.
  w.update = bson_doc().add("$set", bson_doc()
                                        .add("score", 0)
                                        .add("rankScore", 0)
                                        .add("bulletCount", 0)
                                        .add("leftSecond", 0.0)
                                        .add("state", 0));
  w.upsert = false;
  w.just_one = false;
  // Without multi the database would change just the first matching document.
  w.multi = true;
  (void)write_through(*db_game::get_instance(), db_worker::document_key(tbl_freedomMatchPlayer, bson_doc()),
                      std::move(w));
}

}  // namespace freedom_settling

using namespace freedom_settling;

// ---- lists -----------------------------------------------------------------------------

fish_freedom_match::StageRankList* FreedomMatchSys::listOf(int32_t room_id) const {
  // A find, not operator[]: an unknown room gives null and adds no empty slot to the map.
  const auto found = ranks_.find(room_id);
  return found == ranks_.end() ? nullptr : found->second.get();
}

// The running stage comes first, then the last ended one. 0 means there is nothing to show, and
// findRankRow tests for it before it asks a list.
int64_t FreedomMatchSys::shownKey() const {
  if (isOpen()) return stage_key(phases_.day(), getCurStage());
  if (const auto& ended = phases_.ended(); ended.id > 0) return stage_key(ended.day, ended.id);
  return 0;
}

// The read is asynchronous: the method returns first, and the list is built when the answer
// arrives. Work that needs the rows therefore belongs in `built`, which gets false at once for a
// room without a list and otherwise the result of the build.
void FreedomMatchSys::loadStageRank(int64_t day, int32_t stage, int32_t room_id, bool settle, built_fn built) {
  fish_freedom_match::StageRankList* list = listOf(room_id);
  if (!list) {
    if (built) built(false);
    return;
  }
  // The answer can arrive after this object is gone, so it holds a weak watch and tests it before
  // touching `this` or `list`.
  std::weak_ptr<char> alive = alive_.watch();
  const int64_t key = stage_key(day, stage);
  // The day is in seconds and a BSON date in milliseconds, hence the factor 1000. The key keeps
  // the plain seconds: day 1700006400 and stage 2 give key 170000640002.
  const bson_doc query = bson_doc()
                             .add("genTime", bson_date{day * 1000})
                             .add("roomId", room_id)
                             .add("state", stage)
                             .add("rankScore", bson_doc().add("$gt", 0));
  auto answer = [this, alive, list, key, day, stage, settle, built = std::move(built)](bool,
                                                                                       std::vector<bson_doc> found) {
    if (alive.expired()) return;
    if (settle) {
      get_logger()->infoFmt("自由场日结算排行数量:%d 结果数量:%d", max_rank_, static_cast<int>(found.size()));
    }
    // Built before `built` runs, because the settlement's callback reads the rows back through
    // getStageRank under this same key.
    const bool listed = list->build(key, found, settle);
    if (settle) {
      for (const auto& row : *list->find(key)) {
        get_logger()->infoFmt("自由场 %d 阶段结算排行:%d pid:%d score:%d", stage, row->rank, row->playerId, row->score);
      }
    }
    if (built) built(listed);
  };
  // Sorted by descending top score and cut at max_rank_, so the best scores are the ones that
  // survive the limit.
  read_sorted_later(*db_game::get_instance(), tbl_freedomMatchPlayer, query, bson_doc().add("rankScore", -1),
                    max_rank_, std::move(answer));
}

// The key holds both day and stage, so each room loses just this stage's list and its other keys
// stay.
void FreedomMatchSys::dropStageRanks(int64_t day, int32_t stage) {
  for (auto& [room, list] : ranks_) list->drop(stage_key(day, stage));
}

// Reads both rooms' lists of the running stage from the database. Passing false for settle keeps
// the settlement's log lines out, and with no stage open nothing is read.
void FreedomMatchSys::loadLiveRanks() {
  if (!isOpen()) return;
  for (const int32_t room : {kFirstRoom, kSecondRoom}) loadStageRank(phases_.day(), getCurStage(), room, false);
}

// An unknown room and a key without a list both end in the shared empty rows, so callers can loop
// over the result without a null test.
const rank_rows& FreedomMatchSys::getStageRank(int32_t room_id, int64_t day, int32_t stage) const {
  const fish_freedom_match::StageRankList* list = listOf(room_id);
  const rank_rows* rows = list ? list->find(stage_key(day, stage)) : nullptr;
  return rows ? *rows : no_rows();
}

void FreedomMatchSys::updateLiveRank(const record_ptr& record) {
  if (!record) return;
  fish_freedom_match::FreedomMatchRank row = fish_freedom_match::row_of(*record);
  // The same bound as the "$gt" 0 in loadStageRank, so a live update lists no score that a reload
  // would leave out.
  if (row.score <= 0) return;
  fish_freedom_match::StageRankList* list = listOf(row.roomId);
  if (!list) return;
  // Day and stage come from the record, not from phases_, so a record is filed under the stage it
  // was played in even if another one is running by now.
  const int64_t day = record->get_int(fish_space::FishPlayerFreedomMatchProxy::genTime);
  list->update(row, stage_key(day, row.stage));
}

// Looks in the list that shownKey picks, the running stage's or else the last ended one's. 0
// stands for no place, also when the room has no list.
int FreedomMatchSys::findRankRow(int32_t player_id, int32_t room_id) const {
  const fish_freedom_match::StageRankList* list = listOf(room_id);
  const int64_t key = shownKey();
  return list && key != 0 ? list->place_of(key, player_id) : 0;
}

// Works from the rows in memory, so it has to run after loadStageRank has built them and before
// dropStageRanks removes them. It goes over them twice, first for the mails and then for the
// stored places.
void FreedomMatchSys::sendRankMails(int64_t day, int32_t stage, int32_t room_id) {
  const rank_rows& rows = getStageRank(room_id, day, stage);
  std::vector<grade::rewarded_place> places;
  for (const auto& row : rows) {
    std::vector<int32_t> reward = reward_of(room_id, row->rank);
    if (reward.empty()) continue;  // no row covers the place: no mail
    places.push_back(grade::rewarded_place{row->playerId, row->rank, std::move(reward), {row->score, row->rank}});
  }
  // Just two sets of texts exist here: a room other than kFirstRoom gets the second.
  const bool first = room_id == kFirstRoom;
  // The mail keys are "room_11_rank_<rank>", as the host knows them.
  (void)grade::send_reward_mails({first ? "ArenaFreeRankingTitle1" : "ArenaFreeRankingTitle2", "Mail_From",
                                  first ? "ArenaFreeRankingContent1" : "ArenaFreeRankingContent2", kJoinReason, 11},
                                 places);
  // Runs over the rows, not over `places`, so a player whose place earns no reward still has his
  // place stored.
  for (const auto& row : rows) {
    // Keyed by the day, the stage, the room and the player: a replay leaves one place.
    const bson_doc key = bson_doc()
                             .add("genTime", bson_date{day * 1000})
                             .add("state", stage)
                             .add("roomId", row->roomId)
                             .add("player_id", row->playerId);
    db_worker::write w{db_worker::write::kind::insert, tbl_freedomMatchRank, key,
                       fish_freedom_match::rank_doc(*row, day, stage)};
    (void)write_through(*db_game::get_instance(), db_worker::document_key(tbl_freedomMatchRank, key), std::move(w));
  }
}

// ---- the stage settlement --------------------------------------------------------------

void FreedomMatchSys::settleStage(int64_t day, int32_t stage, std::function<void()> done) {
  // Set before the first read goes out, so settled_ already names this stage while the answers are
  // outstanding.
  settled_ = {day, stage};
  std::weak_ptr<char> alive = alive_.watch();
  // The rooms are settled one after the other: the first room's answer starts the second's read.
  // Everything is captured by value because settleStage has returned by the time these run.
  auto second = [this, alive, day, stage, done] {
    if (alive.expired()) return;
    loadStageRank(day, stage, kSecondRoom, true, [this, alive, day, stage, done](bool listed) {
      if (alive.expired()) return;
      if (listed) sendRankMails(day, stage, kSecondRoom);
      // Last in the chain, since both rooms' reads depend on the fields it resets. Done after the
      // first room alone, it would leave the second room's query no scores to find. It runs even
      // when neither room listed anyone.
      clear_stage_standings();
      dropStageRanks(day, stage);
      if (done) done();
    });
  };
  // A false `listed` skips the mails but not second(), so an empty first room does not hold up the
  // second room, the clearing or `done`.
  loadStageRank(day, stage, kFirstRoom, true, [this, alive, day, stage, second](bool listed) {
    if (alive.expired()) return;
    if (listed) sendRankMails(day, stage, kFirstRoom);
    second();
  });
}

// ---- the start -------------------------------------------------------------------------

bool FreedomMatchSys::load() {
  // Other servers report success without settling anything.
  if (!is_default_server()) return true;
  int32_t stage = findLastEndedStage();
  int64_t day = settle_today();
  if (stage == 0) {
    // No stage of today has ended: yesterday's last stage of the same table.
    stage = stages().empty() ? 0 : stages().rbegin()->first;
    // Day and stage change together. With stages 1 to 3 and none ended today, the pair becomes
    // yesterday and stage 3, the highest key of the table.
    day = yesterday_midnight();
  }
  // Still 0 only when the stage table is empty, so there is nothing to catch up on.
  if (stage == 0) return true;
  std::weak_ptr<char> alive = alive_.watch();
  // The common end of both rooms. Unlike settleStage it clears the standings only if at least one
  // room listed rows, but it drops the loaded lists either way.
  auto finish = [this, alive, day, stage](bool settled) {
    if (alive.expired()) return;
    if (settled) clear_stage_standings();
    dropStageRanks(day, stage);
  };
  get_logger()->info("自由场12开始周结算");
  loadStageRank(day, stage, kFirstRoom, true, [this, alive, day, stage, finish](bool first_listed) {
    if (alive.expired()) return;
    if (first_listed) {
      sendRankMails(day, stage, kFirstRoom);
      get_logger()->info("自由场12结算完成");
    } else {
      get_logger()->info("自由场12无数据结算");
    }
    get_logger()->info("自由场13开始周结算");
    // first_listed is carried along so that finish can judge both rooms: rows in the first room
    // alone are enough to clear.
    loadStageRank(day, stage, kSecondRoom, true, [this, alive, day, stage, finish, first_listed](bool listed) {
      if (alive.expired()) return;
      if (listed) {
        sendRankMails(day, stage, kSecondRoom);
        get_logger()->info("自由场13结算完成");
      } else {
        get_logger()->info("自由场13无数据结算");
      }
      finish(first_listed || listed);
    });
  });
  // Reports that the catch-up was started, not that it is finished: the answers come later.
  return true;
}
