// turret_owner: what the turret manager asks of the player that owns it: who and where the
// player is and its wallet (the player's doors), the saved turret, wing and abandoned-bullet
// fields it keeps in step, the items it takes and gives, and the player's rate, shot and
// turret notices. The player (logic_player) implements it; the manager finds it with
// turret_owner_of. Host's calling thread only.
#pragma once

#include <cstdint>
#include <string>

#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/play/player_seat.h"
#include "game_brinemor/play/player_wallet.h"
#include "sshare/db/field.h"

class game_sys_mgr;

namespace fish_space {

class logic_player;
class TurretMgr;

class turret_owner : public play::player_identity, public play::player_seat, public play::player_wallet {
 public:
  // What the fish's drop step leaves when a fish drops a drill: the drill's starting
  // score, the bullet rate, the score of the fish that dropped it and that fish's id.
  struct drill_drop {
    int32_t start_score = 0;
    int32_t rate = 0;
    int32_t fish_score = 0;
    uint16_t fish_id = 0;
  };

  // The saved fields of these names: the current turret and wing, and the abandoned
  // bullets' values.
  virtual Tfield<short>& TurretID() const = 0;
  virtual Tfield<short>& WingID() const = 0;
  virtual Tfield<long long>& Abandonedbullets() const = 0;
  virtual Tfield<long long>& AbandonedChipBullets() const = 0;

  // The player's item entry (the bag's add_item rules), the count of an item held (item 2:
  // the diamonds), and whether the bag itself holds at least `count` of an item.
  virtual bool add_item(int32_t item_id, int64_t count, int32_t reason, const std::string& text) = 0;
  virtual int64_t get_item_count(int item_id) const = 0;
  virtual bool holds_bag_item(int32_t item_id, int64_t count) const = 0;

  // The highest rate the player's turret and room open.
  virtual int get_open_rate() const = 0;
  // The player's own rate change (held to its turret and room), and the rate set at once
  // by the table's scene (i_player_table::change_rate; nothing outside a table).
  virtual void change_rate(int32_t rate) = 0;
  virtual void change_table_rate(int32_t rate) = 0;
  // After a shot: the mode proxy's count of a bullet used.
  virtual void on_bullet_used() = 0;
  virtual drill_drop& get_drop_scratch() = 0;

  // The saved turret and wing handed to the manager (event 17), the change's reply and
  // event 17 alone.
  virtual void sync_turret_to_mgr() = 0;
  virtual void send_change_turret_result() = 0;
  virtual void raise_turret_event() = 0;
};

// The owner of a player's turret manager: the player whose registry the manager sits in;
// null for none (player/player_doors.cpp).
turret_owner* turret_owner_of(game_sys_mgr* systems);
// A player's turret manager, not shared, for a caller that keeps no pointer past its call;
// null without one (logic_player::peek_turret_mgr).
TurretMgr* turrets_of(const logic_player& player);

}  // namespace fish_space
