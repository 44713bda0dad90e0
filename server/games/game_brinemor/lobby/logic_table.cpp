/*
 * Seats players at one table and carries data between the room above it, the scene below it and
 * the clients. create_scene must run before play: it ties the table to its room, loads the saved
 * totals and builds the scene. Players come and go through enter_table and leave_table, which keep
 * the seats, their keys and the seated count in step. The heartbeat drives the scene, the robot
 * upkeep, the message queue and the periodic store, but only while somebody is seated. Broadcasts
 * queue up and go out in batches, while money and statistics pass straight to the room.
 */
#include "game_brinemor/lobby/logic_table.h"

#include <boost/make_shared.hpp>


#include "fish_legendaryfish_palace.pb.h"
#include "fish_logic.pb.h"
#include "fish_type_def.pb.h"
#include "game_brinemor/fish/fish_generator_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/lobby/room_lobby.h"
#include "game_brinemor/lobby/room_stats.h"
#include "game_brinemor/lobby/table_room.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/robot/robot_mgr.h"
#include "game_brinemor/tables/fish_robotcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"

namespace {

using fish_space::logic_item;
using fish_space::logic_player;
using fish_space::skill_state_info;
using fish_space::TurretMgr;

// Items whose skill state a seat takes from the bag.
constexpr int32_t kSeatSkillCards[] = {1, 2};
// Codes that enter_table gives back. An asked rule that stops with 1 does not refuse the seat;
// only a stop with another code does.
constexpr int kResultSuccess = 1;
constexpr int kResultFail = 2;
constexpr int kResultRoomFull = 12;
constexpr int32_t kShotRefused = -1;
constexpr int kLegendaryRoom = 8;
constexpr int kMythicalRoom = 9;
// Boss rates travel as whole thousandths: a rate of 0.25 is sent as 250.
constexpr double kBossRateScale = 1000.0;
// The two selectors are numbered differently: reset_fix_rates picks the mode rate with kind 2,
// while set_fix_rates picks the big pool with mode 1.
constexpr int kFixRateModeKind = 2;
constexpr int kFixRateBigPoolMode = 1;
constexpr const char* kRobotSwitchKey = "IsOpen";

int random_between(int a, int b) { return enable_random<mt19937>::get_instance()->rand(a, b); }

// The switch of every table, read at the first robot check.
bool robot_switch() {
  // A function-local static is initialised once, so a later change of the config row has no effect
  // until the process restarts.
  static const bool open = logic_table::read_robot_switch();
  return open;
}

}  // namespace

// The saved fields are registered here because create_scene writes into them straight after
// construction. The random first delay also spreads the robot checks of tables created together.
logic_table::logic_table() {
  init_game_object();
  robot_timer_ = random_between(kRobotCheckMin, kRobotCheckMax);
}

logic_table::~logic_table() = default;

// The room calls the returned function once per table id. A table is handed back only after its
// scene is built, and a failed creation comes back as null.
room_table_factory logic_table::factory() {
  return [](uint16_t table_id, table_room& room) -> boost::shared_ptr<room_table> {
    boost::shared_ptr<logic_table> table = logic_table::create();
    if (table) table->create_scene(table_id, &room);
    return table;
  };
}

// A missing row counts as switched off.
bool logic_table::read_robot_switch() {
  const Fish_RobotCFGData* row = Fish_RobotCFG::instance()->requireData(kRobotSwitchKey);
  return row && row->mValue != 0;
}

// The static casts are unchecked, so each type code must match the field type it is cast to: int16
// with short, int64 with long long. The names are the keys in the saved document, and changing one
// orphans the stored values.
void logic_table::init_game_object() {
  table_id_ = boost::static_pointer_cast<Tfield<short>>(regedit_tfield(e_field_int16, "table_id"));
  total_income_ = boost::static_pointer_cast<Tfield<long long>>(regedit_tfield(e_field_int64, "TotalIncome"));
  total_outlay_ = boost::static_pointer_cast<Tfield<long long>>(regedit_tfield(e_field_int64, "TotalOutlay"));
  abandoned_bullets_ =
      boost::static_pointer_cast<Tfield<long long>>(regedit_tfield(e_field_int64, "Abandonedbullets"));
}

namespace {
// Load and store must use the same key. Both ids are needed because table ids start again at 1 in
// every room.
bson_doc table_query(int32_t room_id, int32_t table_id) {
  return bson_doc().add("room_id", room_id).add("table_id", table_id);
}
}  // namespace

// The order matters: the load's query is built from the room and the table id, so both are set
// first. The scene comes last and so starts on a table whose room, id and totals are in place.
void logic_table::create_scene(uint16_t table_id, table_room* room) {
  room_ = room;
  table_id_->set(static_cast<short>(table_id));
  if (!load_game_object()) {
    total_income_->set(0);
    total_outlay_->set(0);
  }
  scene_ = make_table_scene(*this);
}

uint16_t logic_table::get_table_id() const { return static_cast<uint16_t>(table_id_->get()); }

// No room, no database, no document and an unreadable document all give false, and create_scene
// then starts the income and outlay totals at 0.
bool logic_table::load_game_object() {
  db_game* db = db_game::get_instance();
  if (!room_ || !db->is_initialised()) return false;
  const bson_doc doc = db->findone(tbl_brinemor_table, table_query(room_->get_room_id(), get_table_id()));
  if (doc.empty()) return false;
  return from_bson(doc);
}

// With nothing changed and no full store asked for, this reports success without touching the
// database, which keeps the periodic call from heartbeat cheap.
bool logic_table::store_game_object(bool all) {
  if (!is_changed() && !all) return true;
  if (!room_) return false;
  db_game* db = db_game::get_instance();
  if (save_set(*db, tbl_brinemor_table, table_query(room_->get_room_id(), get_table_id()), all)) return true;
  get_logger()->errorFmt("logic_table::store_game_object : %s", db->get_last_error().c_str());
  return false;
}

// Null until create_scene has set the room, and for a room without a lobby, so callers test it
// before use.
lobby_engine* logic_table::engine() const {
  room_lobby* lobby = room_ ? room_->get_lobby() : nullptr;
  return lobby ? lobby->get_engine() : nullptr;
}

const Fish_RoomCFGData* logic_table::get_room_cfg() const { return room_ ? room_->get_room_cfg() : nullptr; }

int32_t logic_table::get_room_object_id() const { return room_ ? room_->get_room_id() : 0; }

// 0 stands for an empty seat or an index out of range.
player_id_t logic_table::get_seat_player_id(int seat) const {
  const auto player = get_seat_player(seat);
  return player ? player->get_player_id() : 0;
}

// With 3 seated a fourth may still sit down; with 4 nobody may. A running boss scene closes the
// table to newcomers whatever the count.
bool logic_table::has_free_seat() const { return seated_ <= 3 && !(scene_ && scene_->is_boss_scene()); }

bool logic_table::in_boss_stage() const { return scene_ && scene_->is_boss_scene(); }

// Every step that can refuse comes before the scene, the seats and the count are touched, so a
// refusal has only the player's own link to this table to undo.
int logic_table::enter_table(room_player& seated, uint8_t flag) {
  if (!has_free_seat()) return kResultRoomFull;
  room_lobby* lobby = room_ ? room_->get_lobby() : nullptr;
  boost::shared_ptr<logic_player> player = lobby ? lobby->find_player(seated.get_player_id()) : nullptr;
  if (!player || !player->enter_table(this)) return kResultFail;
  // Takes the lowest empty seat. The search has no bound of its own: it relies on has_free_seat
  // above, and so on the seated count agreeing with the filled seats.
  int seat = 0;
  while (seats_[static_cast<size_t>(seat)]) ++seat;

  play::seat_asked answer{*this, player->get_host_player(), room_->get_room_id(), flag};
  play::fire(answer);
  // The player was already linked to this table before the rules were asked, so a refusal has to
  // take that link back.
  if (answer.stop && answer.result != kResultSuccess) {
    (void)player->enter_table(nullptr);
    return answer.result;
  }

  // The player's highest rate is the starting value, and the room's call may change it in place.
  // Rules that take the enter rate from the turret use the arena variant.
  int32_t rate = player->get_max_rate();
  if (room_->rules().enter_rate_from() == play::room_rules::enter_rate::turret) {
    room_->get_arena_enter_rate(*player, rate);
  } else {
    room_->get_enter_rate(*player, rate);
  }
  scene_->add_player(player, rate);
  if (const boost::shared_ptr<TurretMgr> turrets = player->get_turret_mgr()) {
    // The skill cards the bag holds are live at the table.
    for (int32_t card : kSeatSkillCards) {
      // A player without a bag, or without this card in it, simply gets no skill state for it.
      const boost::shared_ptr<logic_item> item = player->get_item_bag() ? player->get_item_bag()->find_item(card) : nullptr;
      if (!item) continue;
      skill_state_info info;
      info.skill_id = card;
      info.end_time = static_cast<int32_t>(item->get_int(logic_item::end_time));
      (void)turrets->updateSkillState(info);
    }
  }
  // Seat and key are always set and cleared together: flush_msgs reads the id and the robot flag
  // from the key, not from the player.
  seats_[static_cast<size_t>(seat)] = player;
  seat_keys_[static_cast<size_t>(seat)] = {player->get_player_id(), player->is_robot()};
  // The count goes up before the notice below, since broadcast_packet drops packets while nobody
  // is seated and the first arrival would miss its own seat message.
  set_seated(true);
  bc_enter_seat(seat, *player);
  return kResultSuccess;
}

// A player who is not seated here is ignored, so a repeated leave does no harm. The turret, the
// player and the scene are told while the seat is still held; the seat is cleared only after the
// room has been told.
void logic_table::leave_table(player_id_t player_id) {
  const int seat = get_seat_index(player_id);
  if (seat < 0) return;
  // This copy keeps the player alive until the end of the call, after its seat has been reset.
  boost::shared_ptr<logic_player> player = seats_[static_cast<size_t>(seat)];
  if (const boost::shared_ptr<TurretMgr> turrets = player->get_turret_mgr()) turrets->onLeaveTable();
  player->on_leave_seat();
  scene_->remove_player(player_id);
  // What was queued while the player sat (its own last kills among it) goes out while it
  // still holds its seat: neither a new table nor the emptied queue may swallow it.
  flush_msgs();
  set_seated(false);
  room_->leave_table(player.get());
  seats_[static_cast<size_t>(seat)].reset();
  seat_keys_[static_cast<size_t>(seat)] = {};
  // Sent after the seat is cleared, so it reaches only those who remain; at an emptied table
  // broadcast_packet drops it.
  bc_leave_seat(player_id);
  // This tests the room's count, not the table's, and is read after the room has handled the
  // leave. An empty table in a room with players elsewhere is not frozen here.
  if (room_->get_seated_count() == 0) scene_->freeze(0, true);
}

// Arriving only counts. Leaving has further effects only when the count falls from 1 to 0, and a
// leave at 0 does nothing, so the count cannot go negative.
void logic_table::set_seated(bool arriving) {
  if (arriving) {
    ++seated_;
    return;
  }
  if (seated_ == 0) return;
  if (--seated_ != 0) return;
  (void)store_game_object(false);
  // Without this an emptied table could stay closed for good: has_free_seat refuses entry during a
  // boss scene, and heartbeat no longer runs the scene once nobody is seated.
  scene_->end_boss_scene();
  scene_->clear_fish();
  scene_->reset_spawner();
  // What was queued for the players who left goes with them.
  queue_.clear();
  flush_timer_ = 0.0;
}

boost::shared_ptr<logic_player> logic_table::find_player(player_id_t player_id) const {
  const int seat = get_seat_index(player_id);
  return seat < 0 ? boost::shared_ptr<logic_player>() : seats_[static_cast<size_t>(seat)];
}

// The raw pointer holds no ownership and is good only while the player keeps its seat; use
// find_player where the player may leave during the work.
fish_space::logic_player* logic_table::peek_player(player_id_t player_id) const {
  const int seat = get_seat_index(player_id);
  return seat < 0 ? nullptr : seats_[static_cast<size_t>(seat)].get();
}

// The seat itself must be filled as well as the id equal, so whatever a cleared key holds can
// never match. Gives -1 for a player not seated here.
int logic_table::get_seat_index(player_id_t player_id) const {
  for (int seat = 0; seat < kSeatCount; ++seat) {
    if (seats_[static_cast<size_t>(seat)] && seat_keys_[static_cast<size_t>(seat)].id == player_id) return seat;
  }
  return -1;
}

boost::shared_ptr<logic_player> logic_table::get_seat_player(int seat) const {
  if (seat < 0 || seat >= kSeatCount) return boost::shared_ptr<logic_player>();
  return seats_[static_cast<size_t>(seat)];
}

// Appends to the list without clearing it, so one list can gather the players of several tables.
void logic_table::collect_players(std::vector<boost::shared_ptr<logic_player>>& out) const {
  for (const auto& p : seats_) {
    if (p) out.push_back(p);
  }
}

void logic_table::all_leave() {
  // Leaving changes the seats: walk a copy.
  const auto seated = seats_;
  // The copy also shares ownership, so no player is freed in the middle of its own forced leave.
  for (const auto& p : seated) {
    if (p) p->force_leave_table();
  }
}

// An empty table does no work at all, and its changes are not lost, because the last player's
// leave has stored them. The scene runs before the flush, so what it queues in this tick can go
// out in the same tick.
void logic_table::heartbeat(double elapsed) {
  if (seated_ == 0) return;
  scene_->heartbeat(elapsed);
  robot_check(elapsed);
  flush_timer_ += elapsed;
  if (flush_timer_ >= kFlushSeconds) {
    flush_timer_ = 0.0;
    flush_msgs();
  }
  // Both timers restart from 0 instead of keeping the excess, so an interval runs from the tick
  // that fired and a long tick causes one store, not several.
  store_timer_ += elapsed;
  if (store_timer_ > kStoreSeconds) {
    (void)store_game_object(false);
    store_timer_ = 0.0;
  }
}

// Changes are stored before the scene goes. Afterwards the calls that test for a scene give their
// no-scene answers.
void logic_table::release() {
  (void)store_game_object(false);
  scene_.reset();
}

// Packets for an empty table are dropped at once; heartbeat does not flush there, so they would
// only pile up.
void logic_table::broadcast_packet(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& msg) {
  if (seated_ == 0) return;
  queue_.push_back(msg_packet_one{packet_id, msg});
}

// Recipients are worked out at the flush, not when a packet was queued. A player who sits down in
// between also gets the packets queued shortly before.
void logic_table::flush_msgs() {
  if (queue_.empty()) return;
  if (seated_ != 0) {
    real_ids_.clear();
    robot_ids_.clear();
    for (std::size_t seat = 0; seat < seats_.size(); ++seat) {
      if (!seats_[seat]) continue;
      const seat_key& key = seat_keys_[seat];
      if (key.robot) {
        robot_ids_.push_back(key.id);
      } else {
        real_ids_.push_back(static_cast<int32_t>(key.id));
      }
    }
    // Real players are reached through the host with 32-bit ids, robots through their manager.
    // Without an engine the real players' packets are not kept for a later try, as the queue is
    // cleared either way.
    if (lobby_engine* e = engine()) e->send_table_msgs(&real_ids_, &queue_);
    robot_mgr::get_instance()->post_table_messages(robot_ids_, queue_);
  }
  queue_.clear();
}

// Goes out immediately, past the queue, so it can arrive before packets that were broadcast
// earlier and still wait for the next flush. Without an engine the result is 0.
int logic_table::send_except(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& msg,
                             player_id_t except_id) {
  // The host takes its players' ids as 32-bit values.
  std::vector<int32_t> ids;
  for (const auto& p : seats_) {
    if (p && p->get_player_id() != except_id) ids.push_back(static_cast<int32_t>(p->get_player_id()));
  }
  lobby_engine* e = engine();
  return e ? e->send_to_players(&ids, packet_id, msg) : 0;
}

// Serves both the enter notice and the full scene answer, so a client sees the same seat data
// whichever message it gets. A field added here appears in both.
void logic_table::fill_seat_info(fish_protocols::msg_seat_info& info, int seat, logic_player& player, int /*room_type*/,
                                 const char* log_name) {
  const uint32_t id = player.get_player_id();
  info.set_seat_index(seat);
  info.set_player_id(static_cast<int32_t>(id));
  if (player.show_id_instead_of_name()) {
    info.set_nickname(uint_to_string(id));
  } else {
    info.set_nickname(player.get_nickname());
  }
  info.set_player_gold(player.get_mode_gold());
  info.set_turret_rate(player.get_max_rate());
  info.set_room_rate(player.get_room_rate());
  info.set_bullet_power(player.get_bullet_power());
  info.set_turret_id(player.TurretID().get());
  info.set_turret_lv(player.get_cur_turret_addition_lv());
  info.set_wing_id(player.WingID().get());
  info.set_wing_lv(player.get_cur_wing_addition_lv());
  get_logger()->infoFmt("%s发送玩家<%d> 炮等级:%d 翅膀等级:%d", log_name, static_cast<int32_t>(id), info.turret_lv(),
                        info.wing_lv());
  info.set_player_diamond(static_cast<int32_t>(player.get_diamond()));
  // Dimensity and point are optional: when the player's rules give no value the field stays unset,
  // which differs from sending 0.
  const play::room_rules_set rules = play::rules_of_player(player);
  if (const std::optional<int32_t> dimensity = rules.seat_dimensity(player)) info.set_dimensity(*dimensity);
  if (const std::optional<int32_t> point = rules.seat_point(player)) info.set_point(*point);
  info.set_headid(player.headid().get());
  info.set_frameid(player.frameid().get());
  info.set_vip(player.get_vip_level());
  info.set_player_lv(player.get_player_level());
}

void logic_table::bc_enter_seat(int seat, logic_player& player) {
  auto msg = boost::make_shared<fish_protocols::packetl2c_bc_enter_seat>();
  const Fish_RoomCFGData* cfg = get_room_cfg();
  fill_seat_info(*msg->mutable_seat_info(), seat, player, cfg ? cfg->mRoomType : 0, "bc_enter_seat");
  broadcast(msg);
}

void logic_table::bc_leave_seat(player_id_t player_id) {
  auto msg = boost::make_shared<fish_protocols::packetl2c_bc_leave_seat>();
  msg->set_player_id(static_cast<int32_t>(player_id));
  broadcast(msg);
}

void logic_table::bc_change_jackpot(int64_t jackpot) {
  auto msg = boost::make_shared<fish_protocols::packetl2c_bc_change_jackpot>();
  // An except id of 0 leaves nobody out, as 0 stands for no player.
  msg->set_curpool(jackpot);
  (void)broadcast_except(msg, 0);
}

void logic_table::bc_boss_info() {
  auto msg = boost::make_shared<fish_protocols::packetl2c_get_boss_info_result>();
  const Fish_RoomCFGData* legendary = Fish_RoomCFG::instance()->getData(kLegendaryRoom);
  fish_space::fish_ptr boss = legendary ? scene_->get_fish_mgr()->get_tag_group(legendary->mBossGroup) : nullptr;
  // Without a boss in the scene the score is sent as 0.
  msg->set_curbossscore(boss ? boss->get_boss_value() : 0);
  const int32_t room_id = room_->get_room_id();
  // Only rooms 8 and 9 fill the rate; for others the field stays unset. The cast cuts off the
  // rest: a legendary rate of 0.0015 becomes 1.5 and is sent as 1, a mythical rate of 3 as 3000.
  if (room_id == kLegendaryRoom) {
    msg->set_bossscoretransrate(static_cast<int32_t>(legendary_fish_rate() * kBossRateScale));
  } else if (room_id == kMythicalRoom) {
    msg->set_bossscoretransrate(static_cast<int32_t>(mythical_fish_rate() * kBossRateScale));
  }
  (void)broadcast_except(msg, 0);
}

void logic_table::bc_boss_countdown(int32_t seconds) {
  auto msg = boost::make_shared<fish_protocols::packetl2c_notice_boss_countdown>();
  msg->set_bosscountdown(seconds);
  (void)broadcast_except(msg, 0);
}

// Builds a whole snapshot for one client. It copes with a table that has no room or no scene by
// leaving those parts out, the jackpot then being 0.
boost::shared_ptr<fish_protocols::packetl2c_get_scene_info_result> logic_table::get_scene_info() const {
  auto msg = boost::make_shared<fish_protocols::packetl2c_get_scene_info_result>();
  fish_protocols::msg_scene_info* info = msg->mutable_scene_info();
  const fish_space::fish_mgr* fishes = scene_ ? scene_->get_fish_mgr() : nullptr;
  const fish_space::fish_generator_mgr* generators = scene_ ? scene_->get_fish_generator_mgr() : nullptr;
  if (scene_) {
    info->set_sceneid(scene_->get_scene_id());
    info->set_boss_time(scene_->get_boss_scene_time());
  }
  info->set_high_grade_jackpot(room_ ? room_->get_jackpot() : 0);
  if (fishes) info->set_frozeremaintime(static_cast<int32_t>(fishes->get_freeze_time()));
  if (room_) info->set_roomid(room_->get_room_id());
  const Fish_RoomCFGData* cfg = get_room_cfg();
  for (int seat = 0; seat < kSeatCount; ++seat) {
    const auto& p = seats_[static_cast<size_t>(seat)];
    if (p) fill_seat_info(*info->add_seat_info(), seat, *p, cfg ? cfg->mRoomType : 0, "get_scene_info_result");
  }
  if (fishes) fishes->fill_fish_infos(*info);
  if (!generators) return msg;
  for (const auto& generator : generators->get_generators()) {
    fish_protocols::msg_generator_init* g = info->add_generator_infos();
    g->set_generator_id(generator->getGeneratorId());
    // Sends the time already elapsed, in thousandths: 2.5 becomes 2500. The start position below
    // loses its fraction, so 12.9 becomes 12 and -12.9 becomes -12.
    g->set_life_time(static_cast<int32_t>(generator->getElapsed() * 1000));
    g->set_start_id(generator->getStartId());
    g->set_route_id(generator->getRouteId());
    g->set_pos_x(static_cast<int32_t>(generator->getStartPos().x));
    g->set_pos_y(static_cast<int32_t>(generator->getStartPos().y));
  }
  return msg;
}

// Robots' bullets are not counted anywhere. For a real player the value goes into the chip or the
// ordinary pool by its rules, while the table and the room add both kinds to one total.
void logic_table::add_abandoned_bullet(logic_player& player, int32_t value) {
  if (player.is_robot()) return;
  if (play::rules_of_player(player).pays_in_chips()) {
    player.AbandonedChipBullets().add(value);
  } else {
    player.Abandonedbullets().add(value);
  }
  get_logger()->infoFmt("玩家废弹池增加 %d\t当前 %lld", value, player.Abandonedbullets().get());
  add_abandoned_bullets(value);
}

// The table and the room each save their own total, so both have to move with the same value.
void logic_table::add_abandoned_bullets(int64_t value) {
  room_->add_abandoned_bullets(value);
  abandoned_bullets_->add(value);
}

// Both room calls are needed: the report reaches only the fish statistics, and the second call
// books the gold as room outlay.
void logic_table::add_drill_outlay(int32_t fish_id, int64_t gold) {
  fish_stat_report report;
  report.stat_id = fish_id;
  report.outlay = gold;
  room_->add_fish_stat(report);
  room_->add_total_outlay(gold);
}

// This and the add_room_ calls below use the room without testing it, so they are valid only after
// create_scene.
void logic_table::add_room_income(int32_t amount) { room_->add_total_income(amount); }

void logic_table::add_room_outlay(int64_t amount) { room_->add_total_outlay(amount); }

void logic_table::add_room_boss_outlay(int32_t kind, int64_t amount) { room_->add_boss_outlay(kind, amount); }

// The room books this through add_money, which moves the saved total and its daily counter
// together.
void logic_table::add_room_trick_outlay(int32_t amount) { room_->add_trick_outlay(amount); }

void logic_table::add_room_big_pool_outlay(int32_t amount) {
  room_->add_big_pool_outlay(amount);
}

void logic_table::add_room_boss_dimensity(int32_t kind, int32_t amount) {
  room_->add_boss_dimensity(kind, amount);
}

void logic_table::add_room_ticket_outlay(int64_t amount) { room_->add_ticket_outlay(amount); }

void logic_table::count_item_use(player_id_t player_id, int32_t item_id, int32_t count) {
  if (room_) room_->count_item_use(player_id, item_id, count);
}

void logic_table::write_player_asset_log(fish_space::logic_player& player) {
  room_->write_player_asset_log(player.log_view());
}

void logic_table::change_rate(logic_player& player, int32_t rate) {
  if (scene_) scene_->change_rate(player, rate);
}

// The shot's road goes on in the table's scene; a table without one refuses it.
int32_t logic_table::fire(player_id_t player_id, fish_space::fire_info& fire) {
  return scene_ ? scene_->fire(player_id, fire, nullptr) : kShotRefused;
}

// Differs from fire only in giving the scene the caller's rule set. The scene gets a pointer to
// the caller's object, which is good only for the length of the call.
int32_t logic_table::fire_with_rules(player_id_t player_id, fish_space::fire_info& fire,
                                     const play::room_rules_set& rules) {
  return scene_ ? scene_->fire(player_id, fire, &rules) : kShotRefused;
}

void logic_table::hit_fish(logic_player& player, int32_t bullet_id, int32_t fish_id) {
  if (scene_) scene_->hit_fish(player, bullet_id, fish_id);
}

// Fish are keyed by unsigned ids, so a negative id is looked up as a very large one: -1 becomes
// 4294967295.
bool logic_table::has_fish(int32_t fish_id) const {
  return scene_ && scene_->get_fish_mgr()->get_fishes().count(static_cast<uint32_t>(fish_id)) != 0;
}

void logic_table::item_use_notice(player_id_t player_id, int32_t skill_id, int32_t end_time, bool stop) {
  if (scene_) scene_->item_use_notice(player_id, skill_id, end_time, stop);
}

// The item strikes.

namespace {
// The item strikes' answer without a scene.
constexpr int kStrikeNoScene = 2;
}  // namespace

// The room counts the use only while it has a current boss; at other times the call changes
// nothing.
void logic_table::count_boss_item_use(int32_t item_id) {
  if (room_) room_->count_boss_item_use(item_id);
}

int logic_table::can_use_power_card() const { return scene_ ? scene_->can_use_power_card() : kStrikeNoScene; }

int logic_table::can_call_up() const { return scene_ ? scene_->can_call_up() : kStrikeNoScene; }

void logic_table::count_room_exchange() { room_->count_exchange(); }

double logic_table::legendary_fish_rate() const {
  return room_ ? room_->legendary_fish_rate() : 0.0;
}

int32_t logic_table::mythical_fish_rate() const {
  return room_ ? room_->mythical_fish_rate() : 0;
}

int logic_table::call_boss_group(int32_t group_id) {
  return scene_ ? scene_->call_boss_group(group_id, true) : kStrikeNoScene;
}

// -1 means there is no scene, which keeps it apart from a group with 0 remaining.
int logic_table::boss_group_remaining(int32_t group_id) const {
  return scene_ ? scene_->get_boss_group_remaining(group_id) : -1;
}

int logic_table::trigger_boss(int32_t group_id, int32_t boss_value) {
  return scene_ ? scene_->trigger_boss(group_id, boss_value) : kStrikeNoScene;
}

int logic_table::call_up(player_id_t player_id) { return scene_ ? scene_->call_up(player_id) : kStrikeNoScene; }

void logic_table::freeze_scene(double seconds) {
  if (scene_) scene_->freeze(seconds, false);
}

fish_space::fish_mgr* logic_table::get_fish_mgr() const { return scene_ ? scene_->get_fish_mgr() : nullptr; }

void logic_table::tell_spawners_fish_died(int fish_kind) {
  if (scene_) scene_->tell_spawners_fish_died(fish_kind);
}

// The player is looked up among the seats, so a kill settled after it has left the table counts
// towards no quest. The two notices below follow the same rule.
void logic_table::update_kill_quests(player_id_t player_id, const Fish_FishCFGData& fish_cfg) {
  const boost::shared_ptr<logic_player> player = find_player(player_id);
  if (scene_ && player) scene_->update_kill_quests(*player, fish_cfg);
}

void logic_table::notice_use_torpedo(player_id_t player_id, int64_t gold, int32_t warhead_id) {
  const boost::shared_ptr<logic_player> player = find_player(player_id);
  if (scene_ && player) scene_->notice_use_torpedo(*player, gold, warhead_id);
}

void logic_table::notice_hit_fish(player_id_t player_id, int32_t rate, const Fish_FishCFGData* fish_cfg, int64_t gold) {
  const boost::shared_ptr<logic_player> player = find_player(player_id);
  if (scene_ && player) scene_->notice_hit_fish(*player, rate, fish_cfg, gold);
}

// Kind 2 puts back only the mode rate. Any other kind puts back the big pool rate, its state and
// its bullet count together. A rate of 1.0 is the neutral value.
void logic_table::reset_fix_rates(int32_t kind) {
  for (const auto& p : seats_) {
    if (!p) continue;
    if (kind == kFixRateModeKind) {
      p->ModeFixRate().set(1.0);
      continue;
    }
    p->BigPoolFixRate().set(1.0);
    p->EarnRateState().set(0);
    p->BigPoolBulletCount().set(0);
  }
}

void logic_table::set_fix_rates(int32_t percent, int32_t state, int32_t mode, int32_t bullet_count) {
  const float rate = static_cast<float>(percent) * 0.01f;
  for (const auto& p : seats_) {
    if (!p) continue;
    if (mode == kFixRateBigPoolMode) {
      p->BigPoolFixRate().set(rate);
      p->EarnRateState().set(static_cast<signed char>(state & 0xff));
      // A count of 0 keeps the player's present bullet count; clearing it is the work of
      // reset_fix_rates.
      if (bullet_count != 0) p->BigPoolBulletCount().set(bullet_count);
      continue;
    }
    p->ModeFixRate().set(rate);
    p->EarnRateState().set(0);
  }
}

// Needs a built scene.
void logic_table::reload_cfg() {
  scene_->get_fish_mgr()->reload_cfg();
  scene_->reload_spawner_cfg();
}

// Reached only from heartbeat, so a table with nobody seated never asks for a robot. Room type and
// switch are tested before the timer moves, so it stands still where robots are not in use.
void logic_table::robot_check(double dt) {
  const Fish_RoomCFGData* cfg = get_room_cfg();
  if (!cfg || cfg->mRoomType != kRobotRoomType || !robot_switch()) return;
  robot_timer_ -= dt;
  if (robot_timer_ > 0) return;
  robot_timer_ = random_between(kRobotCheckMin, kRobotCheckMax);

  // Ids are gathered before anyone is sent away, because a leave can change the seats while they
  // are being walked.
  std::vector<player_id_t> robots;
  int real = 0;
  for (const auto& p : seats_) {
    if (!p) continue;
    if (p->is_robot()) {
      robots.push_back(p->get_player_id());
    } else {
      ++real;
    }
  }
  const int seated = real + static_cast<int>(robots.size());
  // Without real players all robots go. With 2 real players and no robot, seated is 2 and one
  // robot is asked for. At 3 seated neither rule applies, and only robots that want to leave go.
  // At a full table the robot in the lowest seat makes room for a newcomer.
  if (real == 0 && !robots.empty()) {
    for (player_id_t id : robots) kick_robot(id);
  } else if (seated < 3) {
    // At most one robot is asked for per check, so a table fills up gradually, one random interval
    // after another.
    request_robot();
  } else if (seated == kSeatCount && !robots.empty()) {
    kick_robot(robots.front());
  } else {
    // Only robots are sent away here: a real player is never removed by the robot upkeep.
    std::vector<player_id_t> leaving;
    for (const auto& p : seats_) {
      if (p && p->is_robot() && p->robot_should_leave()) leaving.push_back(p->get_player_id());
    }
    for (player_id_t id : leaving) kick_robot(id);
  }
}

// The robot is told to leave through the lobby before the engine removes the player. Each step is
// skipped on its own when its lobby or engine is missing.
void logic_table::kick_robot(player_id_t player_id) {
  room_lobby* lobby = room_ ? room_->get_lobby() : nullptr;
  if (lobby) lobby->send_robot_leave(player_id);
  if (lobby_engine* e = engine()) (void)e->remove_player(player_id);
}

void logic_table::request_robot() {
  const Fish_RoomCFGData* cfg = get_room_cfg();
  lobby_engine* e = engine();
  if (!cfg || !e) return;
  // Gold is drawn from the room's own robot range, and the VIP level below starts at the room's
  // VIP condition, so the robot asked for is not under it. The request holds no seat: the seated
  // count changes only when enter_table runs for the arrival.
  const int32_t gold = random_between(cfg->mRobotMinGold, cfg->mRobotMaxGold);
  const int32_t vip = random_between(cfg->mVipCondition, kRobotVipTop);
  (void)e->host_call3(seat_code(room_->get_room_id(), get_table_id()), gold, vip);
}
