// table_room: what a table asks of its room: its row, id, rules and lobby, the seated
// players' entering rate, a player's leave, the jackpot, and the money, statistics and
// tuning values the table's seats and hit road report or read. logic_room implements it and
// hands itself to every table it makes (play/room_table.h's factory). Host's calling
// thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/base/player_id.h"
#include "game_brinemor/play/room_rules.h"

class room_lobby;
class room_player;
struct Fish_RoomCFGData;
struct fish_stat_report;

namespace fish_space {
class log_player;
}

class table_room {
 public:
  // The row, null once the room is released.
  virtual const Fish_RoomCFGData* get_room_cfg() const = 0;
  virtual int32_t get_room_id() const = 0;
  // Null for a room made without a lobby.
  virtual room_lobby* get_lobby() const = 0;
  virtual play::room_rules_set rules() const = 0;
  // The entering rate of a player, from the room's rates or from the player's turret.
  virtual void get_enter_rate(const room_player& player, int32_t& rate) const = 0;
  virtual void get_arena_enter_rate(const room_player& player, int32_t& rate) const = 0;
  // The table's player left its seat.
  virtual void leave_table(room_player* player) = 0;
  virtual int32_t get_seated_count() const = 0;
  virtual int64_t get_jackpot() const = 0;

  // Money and statistics.
  virtual void add_total_income(int32_t amount) = 0;
  virtual void add_total_outlay(int64_t amount) = 0;
  virtual void add_abandoned_bullets(int64_t value) = 0;
  virtual void add_ticket_outlay(int64_t amount) = 0;
  virtual void add_trick_outlay(int32_t amount) = 0;
  virtual void add_big_pool_outlay(int32_t amount) = 0;
  virtual void add_boss_outlay(int32_t kind, int64_t amount) = 0;
  virtual void add_boss_dimensity(int32_t kind, int32_t amount) = 0;
  virtual void add_fish_stat(const fish_stat_report& report) = 0;
  virtual void count_item_use(player_id_t player_id, int32_t item_id, int32_t count) = 0;
  // Counted while a boss of the room lives, else nothing.
  virtual void count_boss_item_use(int32_t item_id) = 0;
  virtual void count_exchange() = 0;
  virtual void write_player_asset_log(fish_space::log_player& player) = 0;

  // Tuning values of the room's document.
  virtual double legendary_fish_rate() const = 0;
  virtual int32_t mythical_fish_rate() const = 0;

 protected:
  ~table_room() = default;
};
