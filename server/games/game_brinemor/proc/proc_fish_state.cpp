/*
 * Answers a state request by copying what the player holds into one protobuf reply. The handler
 * obtains the reply and the required systems first, then fills the reply in sections: seat, bag,
 * turrets and wings, plain fields, red envelopes. The room id noted while the seat is read is
 * needed again at the end, to choose the envelope entry that receives the pending amount. Items,
 * skills, turrets and wings all go through the same element walk, which passes over null elements.
 */
#include "game_brinemor/proc/proc_fish_state.h"

#include <vector>

#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_systems.h"
#include "game_brinemor/play/room_player.h"
#include "game_brinemor/player/envelope_rooms.h"
#include "game_brinemor/player/player_document.h"
#include "game_brinemor/player/player_lottery.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/proc/proc_fish_seating.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/turret/turret_mgr.h"

namespace fish_space {
namespace {

// A 64-bit time as the protocol's 32-bit field: its low 32 bits.
int32_t low_bits(long long value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// Unit is the caller's promise about the map: the static_cast is unchecked, so an element of
// another type would be read as a Unit with undefined results.
template <class Unit, class Visit>
void for_each_unit(const game_object_map& map, Visit visit) {
  for (const auto& [id, element] : map.get_elements())
    if (element) visit(static_cast<const Unit&>(*element));
}

// Serves turret and wing units alike, as long as the unit has skills() and the message has an
// addtionlist.
template <class Unit, class UnitMsg>
void fill_skills(const Unit& unit, UnitMsg& out) {
  const skill_map& skills = unit.skills();
  // Reserve sets capacity, not length: null elements count in size() but add no entry, so the list
  // may end up shorter than the room made for it.
  out.mutable_addtionlist()->Reserve(static_cast<int>(skills.size()));
  for_each_unit<skillunit>(skills, [&](const skillunit& skill) {
    fish_protocols::skill_unit* added = out.add_addtionlist();
    added->set_skillid(static_cast<int32_t>(skill.get_int(skillunit::SkillID)));
    added->set_addtimes(static_cast<int32_t>(skill.get_int(skillunit::SkillAddTimes)));
  });
}

// Either map may be null; its list then stays empty in the reply while the other is still filled.
void fill_units(TurretMgr& turrets, fish_protocols::packetl2c_check_state_result& reply) {
  if (const TurretMap* map = turrets.get_turret_map()) {
    reply.mutable_turretlist()->Reserve(static_cast<int>(map->size()));
    for_each_unit<TurretUnit>(*map, [&](const TurretUnit& unit) {
      fish_protocols::turret_unit* out = reply.add_turretlist();
      out->set_turretid(static_cast<int32_t>(unit.get_int(TurretUnit::TurretID)));
      // The end time is cut to 32 bits, not clamped: 4294967297 goes out as 1.
      out->set_endtime(low_bits(unit.get_int(TurretUnit::EndTime)));
      out->set_additionlv(static_cast<int32_t>(unit.get_int(TurretUnit::AdditionLv)));
      fill_skills(unit, *out);
    });
  }
  if (const WingMap* map = turrets.get_wing_map()) {
    reply.mutable_winglist()->Reserve(static_cast<int>(map->size()));
    for_each_unit<WingUnit>(*map, [&](const WingUnit& unit) {
      fish_protocols::wing_unit* out = reply.add_winglist();
      out->set_wingid(static_cast<int32_t>(unit.get_int(WingUnit::WingID)));
      out->set_endtime(low_bits(unit.get_int(WingUnit::EndTime)));
      out->set_randtimes(static_cast<int32_t>(unit.get_int(WingUnit::RandTimes)));
      out->set_randid(static_cast<int32_t>(unit.get_int(WingUnit::RandAddID)));
      out->set_additionlv(static_cast<int32_t>(unit.get_int(WingUnit::AdditionLv)));
      fill_skills(unit, *out);
    });
  }
}

// The index is checked against field_count() before the field is read, so a record with fewer
// fields reports 0 instead of being read out of range.
int32_t lottery_count(PlayerLottery& lottery, std::size_t which) {
  return which < lottery.field_count() ? static_cast<int32_t>(field_int(lottery.field(which))) : 0;
}

}  // namespace

// Nothing in the request is read, hence the unnamed parameter.
bool on_check_state(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                    const boost::shared_ptr<fish_protocols::packetc2l_check_state>&) {
  auto reply = require_reply<fish_protocols::packetl2c_check_state_result>();
  const game_sys_mgr& systems = play::systems_of(player);
  // The three systems are dereferenced below without a null check, so the handler relies on
  // require_sys never handing back an empty pointer.
  boost::shared_ptr<TurretMgr> turrets = require_sys<TurretMgr>(systems);
  boost::shared_ptr<PlayerLottery> lottery = require_sys<PlayerLottery>(systems);
  boost::shared_ptr<envelope_rooms> envelopes = require_sys<envelope_rooms>(systems);
  const item_owner& owner = item_owner_of(player);

  // 0 stands for "no seat" and keeps the pending amount out of every envelope entry below.
  int32_t current_room = 0;
  if (i_player_table* table = owner.get_table()) {
    reply->set_is_intable(true);
    const Fish_RoomCFGData* cfg = table->get_room_cfg();
    // The reply's room id comes from the table's row and is 0 without one. current_room comes from
    // the owner instead, so the envelope match below doesn't depend on that row.
    reply->set_roomid(cfg ? cfg->mRoomID : 0);
    current_room = owner.get_room_id();
  } else {
    reply->set_is_intable(false);
  }

  // A player without a bag gets an empty item list, not a failed request.
  if (const logic_item_bag* bag = bag_of(player)) {
    reply->mutable_itemlist()->Reserve(static_cast<int>(bag->size()));
    for_each_unit<logic_item>(*bag, [&](const logic_item& item) {
      fish_protocols::msg_item* out = reply->add_itemlist();
      out->set_item_id(static_cast<int32_t>(item.get_int(logic_item::item_id)));
      out->set_item_count(static_cast<int32_t>(item.get_int(logic_item::item_count)));
      out->set_end_time(low_bits(item.get_int(logic_item::end_time)));
    });
  }
  fill_units(*turrets, *reply);

  reply->set_turret_id(player_doc::TurretID(player).get());
  reply->set_wing_id(player_doc::WingID(player).get());
  reply->set_headid(player_doc::headid(player).get());
  reply->set_frameid(player_doc::frameid(player).get());
  reply->set_playerlvl(owner.get_player_level());
  reply->set_turretlvl(owner.get_turret_level());
  reply->set_gameexp(player_doc::Exp(player).get());
  reply->set_kill_goldfish_count(lottery_count(*lottery, PlayerLottery::goldfishkillcount));
  reply->set_goldfish_pool(lottery_count(*lottery, PlayerLottery::lotteryPool));
  reply->set_goldfish_lottery_count(lottery_count(*lottery, PlayerLottery::m_lotteryCount));
  reply->set_dailyadtimes(player_doc::DailyAdTimes(player).get());
  reply->set_autofirelefttime(saturated_seconds(player_doc::DailyAutoFireTimeLeft(player).get()));
  reply->set_canreceivetommorrowbuffcount(player_doc::ReceveTomorrowGiftCount(player).get());
  reply->set_canreceivetommorrowbufftoday(player_doc::CanReceiveTomorrowGift(player).get());

  // The returned value is dropped; whether there is anything to report is judged by the filled
  // vector alone.
  std::vector<envelope_rooms::envelope_info> rooms;
  (void)envelopes->fillRedEnvelopeInfo(rooms);
  if (!rooms.empty()) {
    reply->mutable_redenvlopeinfos()->Reserve(static_cast<int>(rooms.size()));
    for (const envelope_rooms::envelope_info& room : rooms) {
      fish_protocols::redEnvlopeInfo* out = reply->add_redenvlopeinfos();
      out->set_roomid(room.roomid);
      out->set_curgeer(room.gear);
      int32_t acc = room.acc;
      // With the player in room 3, an acc of 500 and 120 pending, the entry of room 3 reports 620
      // and another room's entry keeps its own acc. The sum is made in unsigned arithmetic because
      // signed overflow would be undefined.
      if (current_room != 0 && current_room == room.roomid)
        acc = static_cast<int32_t>(static_cast<uint32_t>(acc) + static_cast<uint32_t>(envelopes->getPendingAcc()));
      out->set_redenvelopeacc(acc);
    }
  }
  (void)host->send_msg(reply);
  // A failed send doesn't change the answer.
  return true;
}

}  // namespace fish_space
