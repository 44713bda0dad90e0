// The player as the host's handler: attribute, state and item notices, the table lottery
// and room queries, the turret manager's notices and the queue of robot requests.
#include <boost/make_shared.hpp>

#include <algorithm>
#include <limits>
#include <optional>

#include "common/server_log.h"
#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/play/room_rates.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/player/host_attributes.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/robot/robot_mgr.h"
#include "game_brinemor/robot/robot_requests.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/packet_manager.h"

namespace fish_space {

using fish_protocols::packetl2c_bc_change_attr;

namespace {


constexpr int32_t kHostStateFlush = 3;
constexpr int32_t kHostItemsNewPlayer = 1;
constexpr int32_t kNewPlayerGuideItem = 68;
constexpr long long kNewPlayerGuideBit = 1;

// The caches an attribute change updates, by attribute kind.
constexpr int32_t kCachedAttributes[] = {
    logic_player::e_itd_gold,       logic_player::e_itd_diamond,   logic_player::e_itd_red_packet,
    logic_player::e_itd_JD_chip,    logic_player::e_itd_dragonball, logic_player::e_itd_glorycrystal,
    logic_player::e_itd_goldingot,  logic_player::e_itd_tombola,   logic_player::e_itd_ticket,
    logic_player::e_itd_chip,
};
// Kinds whose change writes no money record.
constexpr int32_t kUnrecordedAttributes[] = {kAttrVip,           kAttrMonthCard,     kAttrWeekCard,       kAttrTurretLevel,
                                             kAttrPlayerLevel, kAttrGoldMonthCard, kAttrDiamondMonthCard};
// Month-card kinds and the card the host refreshes.
struct card_kind {
  int32_t kind;
  int32_t card;
};
constexpr card_kind kCards[] = {{kAttrMonthCard, 1}, {kAttrGoldMonthCard, 2}, {kAttrDiamondMonthCard, 3}};
// The money record's kind of an attribute whose record code differs.
struct record_kind {
  int32_t kind;
  int log_kind;
};
constexpr record_kind kRecordKinds[] = {{logic_player::e_itd_tombola, e_cur_tombola},
                                        {logic_player::e_itd_goldingot, e_cur_goldingot}};

template <class T, std::size_t N>
bool contains(const T (&list)[N], T value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

int32_t seconds_left(int32_t until, int64_t now) {
  return now < until ? static_cast<int32_t>(until - now) : 0;
}

// How an attribute kind fills packetl2c_bc_change_attr (value, reason, now).
struct attr_announcement {
  int32_t kind;
  void (*fill)(packetl2c_bc_change_attr& msg, int32_t value, int32_t reason, int64_t now);
};
using M = packetl2c_bc_change_attr;
constexpr attr_announcement kAnnouncements[] = {
    {1, [](M& m, int32_t v, int32_t, int64_t) { m.set_change_gold(v); }},
    {2, [](M& m, int32_t v, int32_t, int64_t) { m.set_change_diamond(v); }},
    {3, [](M& m, int32_t v, int32_t, int64_t) { m.set_change_ticket(v); }},
    {kAttrVip, [](M& m, int32_t v, int32_t, int64_t) { m.set_change_vip(v); }},
    {18, [](M& m, int32_t v, int32_t, int64_t) { m.set_change_dimensity(v); }},
    {20, [](M& m, int32_t v, int32_t, int64_t) { m.set_change_chip(v); }},
    {kAttrPlayerLevel, [](M& m, int32_t v, int32_t, int64_t) { m.set_change_playerlv(v); }},
    {62, [](M& m, int32_t v, int32_t, int64_t) { m.set_change_goldingot(v); }},
    {63, [](M& m, int32_t v, int32_t, int64_t) { m.set_change_tombola(v); }},
    {106, [](M& m, int32_t v, int32_t, int64_t) { m.set_change_redpacket(v); }},
    {107, [](M& m, int32_t v, int32_t, int64_t) { m.set_change_jdchip(v); }},
    {108, [](M& m, int32_t v, int32_t, int64_t) { m.set_change_dragonball(v); }},
    {109, [](M& m, int32_t v, int32_t, int64_t) { m.set_change_glorycrystal(v); }},
    {kAttrMonthCard,
     [](M& m, int32_t v, int32_t, int64_t now) {
       m.set_monthcard_time(v);
       m.set_monthcardremaintime(seconds_left(v, now));
     }},
    {kAttrGoldMonthCard,
     [](M& m, int32_t v, int32_t, int64_t now) {
       m.set_goldmonthcard_time(v);
       m.set_goldmonthcardremaintime(seconds_left(v, now));
     }},
    {kAttrDiamondMonthCard,
     [](M& m, int32_t v, int32_t, int64_t now) {
       m.set_diamondmonthcard_time(v);
       m.set_diamondmonthcardremaintime(seconds_left(v, now));
     }},
    {kAttrWeekCard,
     [](M& m, int32_t v, int32_t, int64_t now) {
       m.set_weekcard_time(v);
       m.set_weekcardremaintime(seconds_left(v, now));
     }},
    {kAttrTurretLevel,
     [](M& m, int32_t v, int32_t r, int64_t) {
       m.set_change_turretlv(v);
       m.set_reason(r);
     }},
};

}  // namespace

// i_game_phandler: the host's notices. An attribute change updates the currency cache
// (within 0 and the cap), the fields it feeds, and announces the new value with
// packetl2c_bc_change_attr (to the table when seated, else to the player); a positive
// reason also writes a money record, except for VIP, cards, turret and player levels.
void logic_player::on_attr_change(int32_t kind, int32_t reason, int32_t amount) {
  if (contains(kCachedAttributes, kind)) (void)get_cache(kind).add_value(amount);
  if (kind == e_itd_tombola && amount != 0) TotalGetTombola().add(amount);
  if (kind == e_itd_ticket) count_ticket_gain(amount, reason, get_cache(e_itd_ticket).get_value());
  if (kind == kAttrVip) {
    get_check_map(player_field::VipexpDecayRateCheck).clear();
    VipexpDecayRateCheck().set_changed(true);
  }
  for (const card_kind& c : kCards) {
    if (c.kind == kind && get_player()) get_player()->refresh_month_card(c.card);
  }
  if (kind == kAttrRecharge && stats_) stats_->playCounters().time_payamount += amount;

  const attr_announcement* announcement = nullptr;
  for (const attr_announcement& a : kAnnouncements) {
    if (a.kind == kind) announcement = &a;
  }
  if (!announcement) return;
  if (kind == kAttrTurretLevel) raise_rate_to_level(amount);
  auto msg = boost::make_shared<packetl2c_bc_change_attr>();
  msg->set_player_id(static_cast<int32_t>(get_player_id()));
  announcement->fill(*msg, amount, reason, ToolHelper::get_instance()->getTime());
  send_to_table_or_self(msg);

  if (reason <= 0 || contains(kUnrecordedAttributes, kind)) return;
  int log_kind = kind;
  for (const record_kind& r : kRecordKinds) {
    if (r.kind == kind) log_kind = r.log_kind;
  }
  record_money(log_kind, amount, reason, std::string());
}

// The turret level's OpenRate (1 without a row); seated, a rate above the turret rate
// that the room leaves unchanged is set through the scene.
void logic_player::raise_rate_to_level(int32_t turret_level) {
  if (!table_) return;
  const Fish_TurretLevelCFGData* level = Fish_TurretLevelCFG::instance()->getData(turret_level);
  const int32_t open_rate = level ? level->mOpenRate : 1;
  if (get_turret_rate() >= open_rate) return;
  const Fish_RoomCFGData* room = table_->get_room_cfg();
  if (!room) return;
  const std::optional<int32_t> open = level ? std::optional<int32_t>(level->mOpenRate) : std::nullopt;
  if (room_rates::limit(room->mRateList, open, static_cast<uint32_t>(open_rate)) != static_cast<uint32_t>(open_rate))
    return;
  if (table_->has_scene()) table_->change_rate(*this, open_rate);
}

// Idle time cleared; host state 3 sends the pending currency changes to the host.
void logic_player::on_host_state() {
  reset_idle_time();
  i_game_player* host = get_player().get();
  if (host && host->get_state() == kHostStateFlush) flush_currency_to_host();
}

// Kind 1: the first item 68 of the list clears bit 0 of "NewPlayerCheckMap".
void logic_player::on_host_items(int32_t kind, std::vector<mail_item>* items) {
  if (kind != kHostItemsNewPlayer || !items) return;
  for (const mail_item& item : *items) {
    if (item.item_id != kNewPlayerGuideItem) continue;
    NewPlayerCheckMap().set(NewPlayerCheckMap().get() & ~kNewPlayerGuideBit);
    NewPlayerCheckMap().set_changed(true);
    return;
  }
}

// Seated: queues packetl2c_bc_table_lottery for the table; else nothing.
void logic_player::broadcast_table_lottery(int32_t item_id, int32_t item_count) {
  if (!table_) return;
  auto msg = boost::make_shared<fish_protocols::packetl2c_bc_table_lottery>();
  msg->set_player_id(static_cast<int32_t>(get_player_id()));
  msg->set_item_id(item_id);
  msg->set_item_count(item_count);
  table_->broadcast(static_cast<uint16_t>(msg->packet_id()), msg);
}

// The table's RoomID and true; 0 and false outside a table (or for a null out).
bool logic_player::get_room_id_out(int32_t* room_id) {
  if (!room_id) return false;
  *room_id = table_ ? get_room_id() : 0;
  return table_ != nullptr;
}

// The turret manager's notices: packetl2c_change_turret_result (to the table when
// seated, else to the player); event 17.
void logic_player::send_change_turret_result() {
  auto msg = boost::make_shared<fish_protocols::packetl2c_change_turret_result>();
  msg->set_result(msg_type_def::e_rmt_success);
  msg->set_player_id(static_cast<int32_t>(get_player_id()));
  msg->set_turret_id(TurretID().get());
  msg->set_turret_lv(get_cur_turret_addition_lv());
  msg->set_wing_id(WingID().get());
  msg->set_wing_lv(get_cur_wing_addition_lv());
  get_logger()->infoFmt("change_turret_result发送玩家<%d> 炮等级:%d 翅膀等级:%d", msg->player_id(), msg->turret_lv(),
                        msg->wing_lv());
  send_to_table_or_self(msg);
}

void logic_player::raise_turret_event() {
  play::fire(play::turret_changed{*this});
}

int32_t logic_player::send_packet_to_self(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& msg) {
  i_game_player* host = get_player().get();
  if (!host) return 0;
  if (is_robot()) {
    robot_mgr::get_instance()->post_message(get_player_id(), packet_id, msg);
    return 1;
  }
  return host->send_packet(packet_id, msg);
}

void logic_player::send_packet_to_table_or_self(uint16_t packet_id,
                                                const boost::shared_ptr<google::protobuf::Message>& msg) {
  if (table_) return table_->broadcast(packet_id, msg);
  (void)send_packet_to_self(packet_id, msg);
}

// The robot side's requests to this player (robot/robot_requests.h), made at the first
// call; the tick runs up to 16 of them while seated.
robot_requests& logic_player::robot_queue() {
  if (!requests_) requests_ = std::make_unique<robot_requests>();
  return *requests_;
}

}  // namespace fish_space
