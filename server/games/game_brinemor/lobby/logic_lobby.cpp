#include "game_brinemor/lobby/logic_lobby.h"

#include <boost/thread/once.hpp>

#include "game_brinemor/proc/packet_table.h"
#include "game_brinemor/systems/system_registry.h"
#include "sshare/db/db_game.h"
#include "sshare/frame/enable_obj_pool.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"

namespace {

constexpr int kEventPlayerEntered = 1;
constexpr int kEventPlayerNotify = 2;
constexpr int kEventRoomValue = 39;
constexpr int kPlayerEventRoomValue = 23;
constexpr int kCodeRoomFactor = 100;
constexpr int kEventBufferCapacity = 8;

struct event_type {
  int id;
  const char* name;
};

// The module's own events, in registration order.
constexpr event_type kEventTypes[] = {
    {20, "int"}, {21, "int-bool"}, {19, "int-bool"}, {25, "int"}, {28, "int"}, {30, "int"}, {31, "int"},
    {32, "int"}, {41, "int"},      {33, "int-int"},  {27, "int"}, {34, "int"}, {6, "int"},  {7, "int"},
    {35, "int"}, {36, "int"},      {38, "int"},      {39, "int"}, {40, "int"},
};

boost::once_flag g_event_types_once = BOOST_ONCE_INIT;
boost::once_flag g_packets_once = BOOST_ONCE_INIT;

// The lobby's player: bound to the host player, with its own system registry.
class lobby_player : public i_game_phandler, public game_sys_mgr, public EnableObjPool<lobby_player> {
 public:
  lobby_player() { create_player_systems(*this); }
  void on_attr_change(int32_t, int32_t, int32_t) override {}
  void on_host_state() override {}
};

// Entry of an arriving player: no saved state yet, so its systems start fresh.
void enter_player(lobby_player& player) {
  player.create_all_sys();
  i_game_player* host = player.get_player().get();
  fireEvent(kEventPlayerEntered, nullptr, host, host, nullptr);
}

}  // namespace

void regedit_event_types() {
  boost::call_once(g_event_types_once, [] {
    for (const event_type& type : kEventTypes) (void)registerEvent(type.id, type.name);
  });
}

void logic_lobby::register_packets() {
  boost::call_once(g_packets_once,
                   [] { (void)fill_packet_registry(*packet_manager::get_instance(), client_packet_handlers()); });
  regedit_event_types();
}

void logic_lobby::init(int max_player, lobby_engine& engine) {
  if (started_) return;
  engine_ = &engine;
  max_player_ = (max_player <= 0 || max_player > kMaxPlayerLimit) ? kDefaultMaxPlayer : max_player;
  register_packets();
  if (dailyRefresh_ == 0) dailyRefresh_ = getTomorrowZeroTime();
  started_ = true;
}

void logic_lobby::heartbeat(double /*elapsed*/) {}

void logic_lobby::exit() {
  if (!started_) return;
  players_.clear();
  engine_->close_log_db();
}

void logic_lobby::daily() {
  CLOG* log = get_logger();
  log->info("服务器各ROOM 0点处理开始");
  log->info("服务器各ROOM 0点处理结束");
  log->info("服务器各玩家 0点处理开始");
  log->info("服务器各玩家 0点处理结束");
  log->info("各系统0点处理开始");
  systems_new_day();
  log->info("服务器0点处理结束");
  db_game* db = db_game::get_instance();
  log->infoFmt("db::find 耗时:%f", db->get_find_time());
  log->infoFmt("db::update 耗时:%f", db->get_update_time());
  log->infoFmt("db::insert 耗时:%f", db->get_insert_time());
  db->reset_timing();
}

void logic_lobby::systems_new_day() {
  if (engine_) engine_->global_systems().new_day_all_sys();
  time_t tomorrow = getTomorrowZeroTime();
  dailyRefresh_ = dailyRefresh_ == tomorrow ? tomorrow + 86400 : tomorrow;
}

void logic_lobby::check_missed_midnight() {
  if (ToolHelper::get_instance()->getTime() >= dailyRefresh_) systems_new_day();
}

bool logic_lobby::player_enter(const boost::shared_ptr<i_game_player>& player) {
  if (!started_ || !player) return false;
  int32_t id = static_cast<int32_t>(player->get_player_id());
  if (players_.count(id)) return false;
  boost::shared_ptr<lobby_player> entered = lobby_player::create();
  if (!entered) return false;
  entered->set_player(player);
  player->set_phandler(entered);
  players_.emplace(id, entered);
  enter_player(*entered);
  return true;
}

void logic_lobby::player_notify(const boost::shared_ptr<i_game_player>& /*player*/) {
  if (!started_) return;
  auto buffer = createEventBuffer(kEventBufferCapacity);
  buffer->clear();
  fireEvent(kEventPlayerNotify, buffer.get(), nullptr, nullptr, nullptr);
}

void logic_lobby::player_leave(int32_t player_id) {
  if (!started_) return;
  players_.erase(player_id);
}

void logic_lobby::player_event(int32_t player_id, int32_t kind, int32_t a, int32_t /*b*/) {
  if (!started_) return;
  auto found = players_.find(player_id);
  if (found == players_.end()) return;
  if (kind == kPlayerEventRoomValue) {
    auto buffer = createEventBuffer(kEventBufferCapacity);
    buffer->clear();
    buffer->writeInt(a);
    int value = a;
    fireEvent(kEventRoomValue, buffer.get(), &value, found->second.get(), nullptr);
  }
}

int logic_lobby::join_player_table(const boost::shared_ptr<i_game_player>& player, int32_t followed_id) {
  if (!player || !players_.count(static_cast<int32_t>(player->get_player_id())) || !players_.count(followed_id))
    return kJoinNotInLobby;
  return kJoinNoTable;  // no player sits at a table before the tables exist
}

void logic_lobby::join_room_by_code(int32_t player_id, int32_t code) {
  if (!players_.count(player_id)) return;
  if (join_room(player_id, code / kCodeRoomFactor, code % kCodeRoomFactor) != kJoinOk) {
    (void)engine_->remove_player(player_id);
  }
}

int logic_lobby::join_room(int32_t player_id, int room_id, int table_id) {
  get_logger()->debugFmt("join_room player=%d room=%d table=%d", player_id, room_id, table_id);
  return kJoinNotInLobby;  // no rooms are open yet
}

boost::shared_ptr<i_game_phandler> logic_lobby::find_player(int32_t player_id) const {
  auto found = players_.find(player_id);
  return found == players_.end() ? boost::shared_ptr<i_game_phandler>() : found->second;
}
