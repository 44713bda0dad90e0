// What the player, its bag, its items and its turrets need of the table it sits at, its room
// and its scene. The table implements it; the player holds the table by this interface
// from its seat until it leaves. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "game_brinemor/base/player_id.h"

struct Fish_FishCFGData;
struct Fish_RoomCFGData;
namespace google::protobuf {
class Message;
}

namespace play {
class room_rules_set;
}  // namespace play

namespace fish_space {

class fish_mgr;
class logic_player;
struct fire_info;

class i_player_table {
 public:
  static constexpr int kSeatCount = 4;

  virtual ~i_player_table() = default;
  // The Fish_RoomCFG row of the table's room; never null while a player sits there.
  virtual const Fish_RoomCFGData* get_room_cfg() const = 0;
  // The id of the table's room document.
  virtual int32_t get_room_object_id() const = 0;
  // The player id in a seat (0 to 3); 0 for an empty seat.
  virtual player_id_t get_seat_player_id(int seat) const = 0;
  // Frees the player's seat (the turret settlement and the scene's and room's clean-up).
  virtual void leave_seat(player_id_t player_id) = 0;
  // Has the lobby and the host drop the player (a robot forced off).
  virtual void kick_player(player_id_t player_id) = 0;

  // Queues a message for every seat; it leaves with the table's next flush.
  virtual void broadcast(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& message) = 0;
  // The same for a message the caller hands over: a table may keep it without a copy.
  virtual void broadcast_owned(uint16_t packet_id, boost::shared_ptr<google::protobuf::Message>&& message) {
    broadcast(packet_id, message);
  }
  // Sends a message at once to every seated player whose id is not except_id (0: every
  // one); the host's answer, 0 when nothing was sent.
  virtual int send_to_seats(uint16_t /*packet_id*/, const boost::shared_ptr<google::protobuf::Message>& /*message*/,
                            player_id_t /*except_id*/) {
    return 0;
  }
  // The same after what the table queued before it (sent first): a kill's message that
  // must not overtake the fire replies of the shots before it.
  virtual int send_to_seats_after_queue(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& message,
                                        player_id_t except_id) {
    return send_to_seats(packet_id, message, except_id);
  }
  // Whether the table has its scene now.
  virtual bool has_scene() const = 0;
  // The scene's rate change: the rate becomes the player's turret manager's current rate,
  // event 16 is raised and packetl2c_bc_change_rate queued. Requires has_scene().
  virtual void change_rate(logic_player& player, int32_t rate) = 0;
  // The scene's fire step for the seated player (logic_scene::fire): 1 when the bullets
  // were made, -1 when refused. Requires has_scene().
  virtual int32_t fire(player_id_t player_id, fire_info& fire) = 0;
  // The same under the rules of the table's room as the shooter looked them up for this
  // shot; a table that takes none looks them up itself (fire).
  virtual int32_t fire_with_rules(player_id_t player_id, fire_info& shot, const play::room_rules_set& /*rules*/) {
    return fire(player_id, shot);
  }
  // The scene's hit road for the seated player (logic_scene::hit_fish); nothing without a
  // scene.
  virtual void hit_fish(logic_player& /*player*/, int32_t /*bullet_id*/, int32_t /*fish_id*/) {}
  // Whether the table's scene has the fish; false without a scene.
  virtual bool has_fish(int32_t /*fish_id*/) const { return false; }
  // Whether the table's scene runs a boss stage; false without a scene.
  virtual bool in_boss_stage() const { return false; }
  // Adds count to the room's tally of uses of the item by the player.
  virtual void count_item_use(player_id_t /*player_id*/, int32_t /*item_id*/, int32_t /*count*/) {}
  // The scene's skill-state notice: with stop, packetl2c_bc_stop_using_item; otherwise
  // packetl2c_bc_using_item with the seconds left until end_time. Requires has_scene().
  virtual void item_use_notice(player_id_t player_id, int32_t skill_id, int32_t end_time, bool stop) = 0;
  // The value of a bullet left in flight by a leaving player: added to the table's and
  // the room's "Abandonedbullets" and to the room's daily abandoned-bullet counter.
  virtual void add_abandoned_bullets(int64_t value) = 0;
  // Gold paid for a kill of fish_id that the room's books do not see otherwise (a settled
  // drill, the value of a feature's drop): the room's per-fish statistics of fish_id (as
  // outlay, no hit counted) and the room's total outlay.
  virtual void add_drill_outlay(int32_t fish_id, int64_t gold) = 0;
  // The room's bankruptcy record of the player (what it still holds; "DayBroken" set).
  virtual void write_player_asset_log(logic_player& /*player*/) {}

  // What the item kinds strike at. While the room has a boss, the item joins the room's
  // boss-stage item uses.
  virtual void count_boss_item_use(int32_t /*item_id*/) {}
  // The scene's normal spawner: whether a freeze may start (can_use_power_card), whether a
  // fish may be called up (can_call_up) and the call-up of one for the player; 1 allowed or
  // done, the spawner's refusal code otherwise, 2 without a scene or a normal spawner.
  virtual int can_use_power_card() const { return 2; }
  virtual int can_call_up() const { return 2; }
  virtual int call_up(player_id_t /*player_id*/) { return 2; }
  // The scene's fish and generators stop for `seconds` (no freeze notice); nothing without
  // a scene.
  virtual void freeze_scene(double /*seconds*/) {}
  // The scene's fish; null without a scene.
  virtual fish_mgr* get_fish_mgr() const { return nullptr; }
  // A fish of the kind died outside the hit road: the scene's spawners hear of it.
  virtual void tell_spawners_fish_died(int /*fish_kind*/) {}
  // The kill quests a fish of the kind counts for the seated player in the table's room.
  virtual void update_kill_quests(player_id_t /*player_id*/, const Fish_FishCFGData& /*fish_cfg*/) {}
  // The world notice of a torpedo strike that paid the player `gold`.
  virtual void notice_use_torpedo(player_id_t /*player_id*/, int64_t /*gold*/, int32_t /*warhead_id*/) {}
  // The scene's world notice of a big win: the player won `gold` on a fish of the kind
  // (fish_cfg may be null: nothing is sent) at `rate`.
  virtual void notice_hit_fish(player_id_t /*player_id*/, int32_t /*rate*/, const Fish_FishCFGData* /*fish_cfg*/,
                               int64_t /*gold*/) {}
  // The room's books of a kill at the table that a room system settles itself: the room's
  // total income (and the day's income), its total outlay, and its saved "TicketOutLay".
  virtual void add_room_income(int32_t /*amount*/) {}
  virtual void add_room_outlay(int64_t /*amount*/) {}
  virtual void add_room_ticket_outlay(int64_t /*amount*/) {}
  // The room's per-kind boss outlay.
  virtual void add_room_boss_outlay(int32_t /*kind*/, int64_t /*amount*/) {}
  // The room's play-pool outlay ("TrickOutLay" and the day's).
  virtual void add_room_trick_outlay(int32_t /*amount*/) {}
  // The room's big-pool outlay ("BigPoolOutLay" and the day's).
  virtual void add_room_big_pool_outlay(int32_t /*amount*/) {}
  // The room's per-kind boss statistics of dimensity paid.
  virtual void add_room_boss_dimensity(int32_t /*kind*/, int32_t /*amount*/) {}
  // The scene's normal spawner: a player's call of the timed boss group (its answer; 2
  // without a scene) and what is left before the group is due (-1 without a scene).
  virtual int call_boss_group(int32_t /*group_id*/) { return 2; }
  virtual int boss_group_remaining(int32_t /*group_id*/) const { return -1; }
  // The scene's normal spawner: the trigger group's fish is queued to come after its
  // delay, carrying boss_value (its boss value, the pot it pays); 0 queued, -1 without the
  // group's trigger row, 2 without a scene.
  virtual int trigger_boss(int32_t /*group_id*/, int32_t /*boss_value*/) { return 2; }
  // One exchange made at the table: the room's daily exchange counter rises by one.
  virtual void count_room_exchange() {}
  // The room's saved boss rates: the double "LegendaryFishRate" and the int
  // "MythicalFishRate" (0 for a table without a room).
  virtual double legendary_fish_rate() const { return 0.0; }
  virtual int32_t mythical_fish_rate() const { return 0; }
};

}  // namespace fish_space
