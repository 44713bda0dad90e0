// The kill-crab activity's records: the player's crab and harm (KillCrabPlayer, a document
// of brinemorActivityKillCrabPlayer), an attack's outcome (AttackCrabResult) and the harm
// ranking's entry (HarmRank) with its final document (brinemorActivityKillCrabRank), and
// their collections. Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "sshare/db/bson_doc.h"
#include "sshare/db/field.h"
#include "sshare/db/game_object.h"
#include "sshare/db/saved_record.h"
#include "sshare/frame/alive_guard.h"
#include "sshare/frame/enable_obj_pool.h"

// Its collections in the game database.
extern const std::string tbl_brinemorActivityKillCrabPlayer;
extern const std::string tbl_brinemorActivityKillCrabRank;

namespace fish_kill_crab {

// What one attack did, filled by a successful attack only.
struct AttackCrabResult {
  int32_t rewardId = 0;
  int32_t rewardCount = 0;
  bool isDie = false;  // at least one life stage died
  int32_t harmValue = 0;
  int32_t curLifeId = 0;  // the stage after the attack
  int32_t preLifeId = 0;  // the stage before it
  int32_t curLife = 0;    // the life left in curLifeId
  std::map<int32_t, int32_t> kills;  // life stage id -> times it died in this attack
};

// One entry of the harm ranking, best first.
struct HarmRank {
  int64_t genTime = 0;  // the list's key
  std::string nickName;
  int32_t playerId = 0;
  int rank = 0;  // place, from 1
  uint8_t vip = 0;
  int32_t harmValue = 0;
};

// The final rank document of an entry: "genTime" (the given midnight as a date),
// "playerId", "nickName", "rank", "vip", "harmValue", numbers as int32.
bson_doc final_rank_doc(const HarmRank& entry, int64_t midnight);

#define KillCrabPlayer_FIELDS(F)                                                                 \
  F(Int, playerId) F(Text, nickName) F(Time, harmValueTime) F(Int, harmValue) F(Int, curLifeValue) \
  F(Int, curLifeId) F(Int, dailyLotterCount1) F(Int, dailyLotterCount2)
#define KillCrabPlayer_KEY(F) F(Int, playerId)

// A player's crab in the running activity, one document of brinemorActivityKillCrabPlayer
// keyed by "playerId". Every set marks the field for the next store.
class KillCrabPlayer : public game_object, public EnableObjPool<KillCrabPlayer> {
 public:
  KillCrabPlayer() { init_game_object(); }
  void init_game_object() override;

  // Reads the player's document through the game database's worker; `done(ok, loaded)` on
  // the game thread (ok: answered; loaded: a document was found and taken in, no marks
  // left). Nothing runs once the record is gone.
  void loadByPlayerId(int32_t player_id, std::function<void(bool ok, bool loaded)> done);
  // Writes the changed fields ("$set", upsert, by "playerId"); nothing while none changed.
  // A failed write is logged and keeps its marks. Always true.
  bool store_game_object(bool all = false) override;

  // A crab not started (curLifeId 0) starts at stage 1 with its life; a missing stage 1
  // is logged and leaves the life as it is.
  void initCrabLife();
  // Deals `harm`: preLifeId takes the stage before, the harm and its time are added, and
  // every stage the harm empties is counted in `kills` and followed by its NextLife (a
  // NextLife of 0 restores the stage itself), the surplus carrying on. A missing stage
  // ends the walk where it is.
  void addHarm(int32_t harm, int32_t* preLifeId, std::map<int32_t, int32_t>& kills);

  BRINE_SAVED_RECORD(KillCrabPlayer_FIELDS)
  BRINE_SAVED_KEY(KillCrabPlayer_KEY)

  HarmRank as_rank_entry() const;

 private:
  alive_guard alive_;
};

}  // namespace fish_kill_crab
