// RoomWeightMgr: the per-player system of the player's special-room weight gear (type id
// 8), taken from its pool by create_player_systems. The special rooms 2 (medium), 6
// (giant shark) and 9 (mythical) ask getWeightGear when they pay out and pick one of six
// weight lists by it. Its init reads the nine gear parameters of Fish_BaseInfo and declares
// "DailyOutlay" and the nine gift and new-player counters (int32) on the player document;
// the player's gold code raises "DailyOutlay", its item code the gift-pack counters
// (count_room_item). Host's calling thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/base/player_document_fields.h"
#include "sshare/frame/enable_obj_pool.h"

class RoomWeightMgr : public EnableObjPool<RoomWeightMgr>, public game_sys_base, public fish_space::player_document_fields {
  GAME_SYS_TYPE(8)
 public:
  enum : std::size_t {
    DailyOutlay,
    MediumGiftRechargedCount,
    SharkGiftRechargedCount,
    MythicalGiftRechargedCount,
    SharkPlayFishNewplayerGiftCount,
    SharkPlayFishNewplayerCount,
    MythicalPointsNewplayerGiftCount,
    MythicalPointsNewplayerCount,
    MediumExchangeNewplayerGiftTimes,
    MediumExchangeNewplayerTimes,
  };
  // The gears getWeightGear answers.
  enum gear : int32_t {
    kNewPlayerGiftGear = 1,
    kNewPlayerGear = 2,
    kOutlayGear = 3,
    kGiftGear = 4,
    kDefaultGear = 5,
    kOffListGear = 6,
  };

  // Reads the parameters (a missing key reads as 0, logged as a missing row), then
  // declares the ten fields.
  void init() override;
  // Midnight: "DailyOutlay" := 0, marked changed.
  void on_new_day() override;

  // The gear of the player in the room where it sits now: 6 for a total recharge below 100
  // or more tickets ever obtained than 50 times the recharge; 5 outside rooms 2, 6 and 9;
  // there 1 while the room's gift allowance lasts for a player holding one of its gift
  // items with exactly one gift pack, else 2 while its plain allowance lasts (each answer
  // spends one of its allowance), else 3 (a gift item held and "DailyOutlay" above the
  // room's limit), 4 (a gift item held) or 5.
  int32_t getWeightGear();

  // A received gift pack of rooms 2, 6 and 9: its saved counter is raised by 1 per receipt
  // (not by its count).
  enum room_item : std::size_t { room_item_medium, room_item_shark, room_item_mythical, room_item_kinds };
  void count_room_item(room_item which);
  int32_t get_room_item_count(room_item which);

 private:
  // The Fish_BaseInfo parameters, in their key order.
  enum parameter : std::size_t {
    IntermeNewWeight,
    TherionNewWeight,
    GiantSharkNewWeight,
    IntermeNewGiftWeight,
    TherionNewGiftWeight,
    GiantSharkNewGiftWeight,
    IntermeCom,
    TherionCom,
    GiantSharkCom,
    parameter_count,
  };
  struct room_line;
  static const room_line* line_of(int32_t room_id);
  int32_t get(std::size_t index);
  void raise(std::size_t index);

  int32_t parameters_[parameter_count] = {};
};
