// SouthSeaTreasureHuntSys: the server-wide system of the south-sea treasure hunt (type id
// 37), created by GlobalSysMgr::init. A player at the turret-level and VIP limits gets one
// copper entry item (24) the first time; each entry of a hunt room (1 to 4), paid with its
// entry item or diamonds, buys one draw from the room's weighted table (a player's first
// draw in room 1 from the first-draw table). Prizes go to the bag and the room's notice
// list, large ones of items 113 to 117 to the whole server. Entries and draws go to the
// statistics pump (kind 48). The players' records are read through the game database's
// worker when they enter, written by the save pass every 3 s, on leaving and at exit.
// Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/statistics_args.h"
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_th_notices.h"
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_records.h"
#include "sshare/frame/weight_random.h"

class i_game_player;

namespace fish_space {
class item_owner;
}

namespace fish_treasure_hunt {

// One entry of a reward list: a fixed count (low = high), or a count drawn from [low, high].
struct reward_entry {
  int32_t item_id = 0;
  int32_t low = 0;
  int32_t high = 0;
};
// The entries of a reward list: pairs [item, count] with count >= 0, or quadruples [item,
// negative marker, low, high]; nothing when the list does not end exactly after an entry.
std::optional<std::vector<reward_entry>> reward_entries(const std::vector<int>& list);

class SouthSeaTreasureHuntSys : public game_sys_base {
  GAME_SYS_TYPE(37)

 public:
  using record_ptr = boost::shared_ptr<TreasureHuntPlayer>;

  // Answers (e_msg_result_def).
  static constexpr int32_t kRefused = 0;
  static constexpr int32_t kSuccess = 1;
  static constexpr int32_t kVipUnder = 13;
  static constexpr int32_t kTurretLevelUnder = 15;
  static constexpr int32_t kOtherWay = 44;
  // Entry ways, and a room's state: 0 not entered, else the way it was entered.
  static constexpr int32_t kWayItem = 1;
  static constexpr int32_t kWayDiamond = 2;
  static constexpr int32_t kRooms = 4;
  static constexpr int32_t kFirstDrawTable = 5;
  static constexpr int32_t kGiftItem = 24;
  static constexpr int32_t kGiftReason = 111;
  static constexpr int32_t kHuntReason = 99;
  static constexpr double kSavePeriod = 3.0;

  SouthSeaTreasureHuntSys();
  ~SouthSeaTreasureHuntSys() override;

  // Builds the draw tables, hears the players' entering and leaving and the tables'
  // reload, and reads the limits of Fish_BaseInfo.
  void init() override;
  // The save pass: once more than 3 s have gathered, writes every marked record.
  void heartbeat(double elapsed) override;
  // Writes every marked record.
  void exit() override;

  // The held, loaded record of the id; empty when none (never reads).
  record_ptr getPlayer(int32_t player_id) const;
  // The held record of the host player, or a new one whose stored document is asked for;
  // empty without a host player. It may still be loading.
  record_ptr loadPlayer(i_game_player* host);

  // The level gate and the first-entry gift (item 24 once, *gift 1; later *gift 0): 1, 15
  // (turret level under the limit), 13 (VIP level under it), 0 without a player. A record
  // still loading answers 1 with *gift unchanged.
  int32_t firstEnter(fish_space::item_owner* player, int32_t* gift);
  // Checks and, with charge, collects the room's entry cost by way 1 (its Enter1 item) or 2
  // (its Enter2 diamonds): 1, or firstEnter's refusal, or 0.
  int32_t canEnter(fish_space::item_owner* player, int32_t room_id, int32_t way, bool charge);
  // Enters room 1 to 4 by the way: 1 (paid, or already in by that way), 44 (in by the
  // other way), or canEnter's refusal; 0 for bad arguments or without a loaded record.
  int32_t enterRoom(fish_space::item_owner* player, int32_t room_id, int32_t way);
  // Draws the treasure of an entered room: 1 with the row id in *reward_id (when given)
  // and the paid items appended to *prizes (when given); 0 without an entry by that way,
  // an empty table or a drawn row that is gone or no longer valid (the room stays entered).
  int32_t startHuntTreasure(fish_space::item_owner* player, int32_t room_id, int32_t way, int32_t* reward_id,
                            play::stat_items* prizes);

  const SouthSeaTHNoticeMgr& getNoticeMgr() const { return *notices_; }
  int32_t getLevelLimit() const { return levelLimit_; }
  int32_t getVipLimit() const { return vipLimit_; }
  std::size_t heldRecords() const { return players_.size(); }

  // Rebuilds the draw tables from Fish_SouthSeaTreasureHuntRewardCFG: a table that would
  // be empty keeps its rows.
  void initCFG();

 private:
  void onPlayerEntered(play::player_entered& entered);
  void onPlayerLeft(play::player_left& left);
  void onConfigReloaded(play::config_reloaded& reloaded);

  void savePass();
  void save(const record_ptr& record);
  void markChanged(int32_t player_id) { toSave_.insert(player_id); }
  void statEnterCost(const TreasureHuntPlayer& record, int32_t room_id, int32_t item_id, int32_t count);
  void noticeReward(fish_space::item_owner& player, int32_t item_id, int32_t count);

  std::array<WeightRandom, kFirstDrawTable> tables_;
  std::map<int32_t, record_ptr> players_;
  std::set<int32_t> toSave_;
  boost::shared_ptr<SouthSeaTHNoticeMgr> notices_;
  double saveTimer_ = 0.0;
  int32_t levelLimit_ = 0;
  int32_t vipLimit_ = 0;
  play::subscriptions subscriptions_;
};

}  // namespace fish_treasure_hunt

using fish_treasure_hunt::SouthSeaTreasureHuntSys;
