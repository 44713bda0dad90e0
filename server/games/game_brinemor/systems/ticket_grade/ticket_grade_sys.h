// TicketGradeSys: the server-wide system of the ticket room (RoomID 10, type id 30), created
// by GlobalSysMgr::init. Holds the income counter of the gold-ingot fish and the players'
// ticket-room records, kept in memory (the room list, the item path and the kill hooks
// read them). Host's calling thread only.
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

#include "game_brinemor/play/play_events.h"
#include "game_brinemor/base/game_system.h"

namespace fish_space {
class logic_player;
}

namespace fish_ticket_grade {

// A player's ticket-room record: the seconds the player may still play there, the day it
// was last reset on and the recharge totals of the record's last three days.
class PointsRankPlayer {
 public:
  double getRemainTime() const { return leftPlayTime; }
  void setRemainTime(double seconds) { leftPlayTime = seconds; }

  // Shifts the three recharge days so that the current one is today; a count whose day
  // is not one of the two before today becomes 0.
  void rollRechargeDays(time_t today);
  // "leftPlayTime" from the player's item 244 while it lasts, else the "GoldenTurtleTime"
  // of the player's VIP level (0 without a M_VIPProfitCFG row).
  void refreshLeftPlayTime(const fish_space::logic_player& player, time_t now);

  int32_t playerId = 0;
  double leftPlayTime = 0.0;
  int32_t dailyTicket = 0;
  time_t lastlastRechargeRecordTime = 0;
  int16_t lastlastRechargeRecordCount = 0;
  time_t lastRechargeRecordTime = 0;
  int16_t lastRechargeRecordCount = 0;
  time_t curRechargeTime = 0;
  int16_t curRechargeCount = 0;
  time_t genTime = 0;
  std::string nickName;
};

class TicketGradeSys : public game_sys_base {
  GAME_SYS_TYPE(30)

 public:
  // Subscribes the destruction of the gold-ingot fish.
  void init() override;
  // The hit income of a destroyed gold-ingot fish.
  void addIncome(int32_t income) { income_ += income; }
  int64_t getIncome() const { return income_; }

  // The player's cached record; empty when none.
  boost::shared_ptr<PointsRankPlayer> getPlayer(int32_t player_id) const {
    const auto it = players_.find(player_id);
    return it == players_.end() ? boost::shared_ptr<PointsRankPlayer>() : it->second;
  }
  // The player's record, made empty when absent.
  boost::shared_ptr<PointsRankPlayer> addPlayer(int32_t player_id) {
    boost::shared_ptr<PointsRankPlayer>& record = players_[player_id];
    if (!record) record = boost::make_shared<PointsRankPlayer>();
    return record;
  }
  // The player's cached record; else a new one, cached: the player's id (low 32 bits) and
  // nickname, the recharge days rolled to today, "genTime" today and the play time
  // refreshed. Empty only for a null player.
  boost::shared_ptr<PointsRankPlayer> loadPlayer(const fish_space::logic_player* player);

 private:
  void on_fish_destroyed(play::fish_destroyed& destroyed);

  play::subscriptions subscriptions_;
  int64_t income_ = 0;
  std::map<int32_t, boost::shared_ptr<PointsRankPlayer>> players_;
};

}  // namespace fish_ticket_grade
