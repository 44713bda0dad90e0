/*
 * Keeps one player's crab and harm and turns the harm into ranking data. A record is read by
 * player id first and started at stage 1 afterwards, so that a stored stage is kept. Attacks then
 * walk it through the life table and add to its harm total, which leaves as a ranking entry. A
 * settled entry becomes a dated document.
 */
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_records.h"

#include <tuple>
#include <utility>

#include "game_brinemor/tables/fish_activitykillcrablifevaluecfg.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"

const std::string tbl_brinemorActivityKillCrabPlayer = "brinemorActivityKillCrabPlayer";
const std::string tbl_brinemorActivityKillCrabRank = "brinemorActivityKillCrabRank";

namespace fish_kill_crab {

namespace {

// genTime is left out because final_rank_doc writes it itself, as a date instead of a number.
constexpr auto kFinalFields = std::make_tuple(saved_entry::field{"playerId", &HarmRank::playerId},
                                              saved_entry::field{"nickName", &HarmRank::nickName},
                                              saved_entry::field{"rank", &HarmRank::rank},
                                              saved_entry::field{"vip", &HarmRank::vip},
                                              saved_entry::field{"harmValue", &HarmRank::harmValue});

const Fish_ActivityKillCrabLifeValueCFGData* life_row(int32_t id) {
  return Fish_ActivityKillCrabLifeValueCFG::instance()->getData(id);
}

}  // namespace

bson_doc final_rank_doc(const HarmRank& entry, int64_t midnight) {
  bson_doc doc;
  // The midnight is in seconds and a BSON date counts milliseconds: 1700000000 becomes
  // 1700000000000.
  doc.add("genTime", bson_date{midnight * 1000});
  return saved_entry::write(doc, entry, kFinalFields);
}

void KillCrabPlayer::init_game_object() { declare_saved_fields(); }

void KillCrabPlayer::loadByPlayerId(int32_t player_id, std::function<void(bool ok, bool loaded)> done) {
  playerId->set(player_id);
  read_saved(*this, alive_.watch(), tbl_brinemorActivityKillCrabPlayer, saved_query(player_id), std::move(done));
}

bool KillCrabPlayer::store_game_object(bool all) {
  (void)write_saved(*this, tbl_brinemorActivityKillCrabPlayer, saved_selector(), all,
                    "KillCrabPlayer::store_game_object");
  return true;
}

void KillCrabPlayer::initCrabLife() {
  if (curLifeId->get() > 0) return;
  curLifeId->set(1);
  const auto* first = life_row(1);
  if (!first) {
    get_logger()->errorFmt("KillCrabPlayer.initCrabLife, not find %d", 1);
    return;
  }
  curLifeValue->set(first->mLifeValue);
}

void KillCrabPlayer::addHarm(int32_t harm, int32_t* preLifeId, std::map<int32_t, int32_t>& kills) {
  if (preLifeId) *preLifeId = curLifeId->get();
  harmValue->set(harmValue->get() + harm);
  harmValueTime->set(static_cast<int64_t>(ToolHelper::get_instance()->getTime()));
  int32_t life = curLifeValue->get() - harm;
  int32_t stage = curLifeId->get();
  // Harm equal to the life left also kills. With 30 life left in stage 1, harm 50 gives -20; stage
  // 1 is counted, and a next stage of 200 life is entered with 180 left.
  while (life <= 0) {
    const auto* current = life_row(stage);
    if (!current) break;
    const auto* next = current->mNextLife == 0 ? current : life_row(current->mNextLife);
    if (!next) break;
    ++kills[stage];
    // A stage of no life would never be left.
    if (next->mLifeValue <= 0) break;
    life += next->mLifeValue;
    stage = next->mID;
  }
  curLifeValue->set(life);
  curLifeId->set(stage);
}

// genTime, rank and vip keep their zero defaults, as the record holds none of them.
HarmRank KillCrabPlayer::as_rank_entry() const {
  HarmRank e;
  e.nickName = nickName->get();
  e.playerId = playerId->get();
  e.harmValue = harmValue->get();
  return e;
}

}  // namespace fish_kill_crab
