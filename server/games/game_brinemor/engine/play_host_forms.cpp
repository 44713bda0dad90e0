// The play events' forms at the host edge: the buffer and the three pointers each event
// is fired with on the host's event manager (to_host), and the payloads rebuilt from the
// forms the host fires (from_host), as play/play_events.h lists them.
#include <string>
#include <utility>

#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/player_identity.h"
#include "sshare/frame/event_manager.h"
#include "sshare/module/game_sys_base.h"

namespace play {

namespace {

// Buffer capacities of the host forms, as the fire sites have always made them.
constexpr int kKindBuffer = 64;
// Two four-byte ints fill it, 2 * 4 = 8, so a form with more fields takes a larger one, as
// rate_set does with 3 * 4 = 12.
constexpr int kSmallBuffer = 8;
constexpr int kFishLeftBuffer = 32;
constexpr int kRateBuffer = 12;
constexpr int kSeatBuffer = 32;
constexpr int kRankRobotsBuffer = 32;

// The module's player bound to the host player; null without either.
fish_space::logic_player* bound_player(i_game_player* host) { return fish_space::logic_of(host); }

// The host player of the module's player; null when unbound.
i_game_player* host_of(const fish_space::logic_player& player) { return identity_of(player).get_host_player(); }

}  // namespace

// The host player goes out as both first and second pointer; for an unbound player both are null
// and the event is still fired.
void player_entered::to_host() {
  i_game_player* host = host_of(player);
  (void)fireEvent(kId, nullptr, host, host, nullptr);
}

void player_notified::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  (void)fireEvent(kId, &buffer, nullptr, nullptr, nullptr);
}

void player_left::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(player_id);
  (void)fireEvent(kId, &buffer, nullptr, nullptr, nullptr);
}

// A form without a buffer carries no player id, so nothing is dispatched.
void player_left::from_host(CMemoryBuffer* buffer, void*, void*, void*) {
  if (!buffer) return;
  player_left event{buffer->readInt()};
  dispatch_from_host(event);
}

void config_reloaded::to_host() { (void)fireEvent(kId, nullptr, nullptr, nullptr, nullptr); }

void config_reloaded::from_host(CMemoryBuffer*, void*, void*, void*) {
  config_reloaded event;
  dispatch_from_host(event);
}

void play_pool_kill::to_host() {
  if (!eventHeard(kId)) return;
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(fish_id);
  // The sign is turned for the host: a value of 500 is written as -500, narrowed to 32 bits.
  buffer.writeInt(static_cast<int32_t>(-value));
  (void)fireEvent(kId, &buffer, &player, nullptr, nullptr);
}

void currency_changed::to_host() {
  // Fired for every change of a shot and a kill: no buffer is made when no one listens.
  if (!eventHeard(kId)) return;
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(kind);
  buffer.writeInt(delta);
  // Looked up only after the eventHeard test, so an unheard change costs neither the buffer nor
  // the lookup.
  i_game_player* host = host_of(player);
  (void)fireEvent(kId, &buffer, host, host, nullptr);
}

void statistics::to_host() { (void)fireEvent(kId, &buffer, a, b, c); }

void statistics::from_host(CMemoryBuffer* buffer, void* a, void* b, void* c) {
  if (!buffer) return;
  statistics event{*buffer, a, b, c};
  dispatch_from_host(event);
}

void vip_changed::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(first);
  buffer.writeInt(vip_level);
  (void)fireEvent(kId, &buffer, nullptr, host_player, nullptr);
}

// The host player is taken from the second pointer, the one to_host fills. The fields must be read
// in the order written: first, then vip_level.
void vip_changed::from_host(CMemoryBuffer* buffer, void*, void* b, void*) {
  if (!buffer) return;
  const int32_t first = buffer->readInt();
  vip_changed event{static_cast<i_game_player*>(b), first, buffer->readInt()};
  dispatch_from_host(event);
}

void head_frame_changed::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(head_id);
  buffer.writeInt(frame_id);
  i_game_player* host = host_of(player);
  (void)fireEvent(kId, &buffer, host, host, nullptr);
}

void player_level_reached::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(level);
  buffer.writeInt(second);
  (void)fireEvent(kId, &buffer, host_player, host_player, nullptr);
}

// to_host sends the player as first and second pointer, and this side reads the first only, unlike
// vip_changed, which uses the second.
void player_level_reached::from_host(CMemoryBuffer* buffer, void* a, void*, void*) {
  if (!buffer) return;
  const int32_t level = buffer->readInt();
  player_level_reached event{static_cast<i_game_player*>(a), level, buffer->readInt()};
  dispatch_from_host(event);
}

void host_step::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(first);
  buffer.writeInt(second);
  (void)fireEvent(kId, &buffer, host_player, host_player, nullptr);
}

void host_step::from_host(CMemoryBuffer* buffer, void* a, void*, void*) {
  if (!buffer) return;
  const int32_t first = buffer->readInt();
  host_step event{static_cast<i_game_player*>(a), first, buffer->readInt()};
  dispatch_from_host(event);
}

// bound_player turns the host player into the module's own and gives null when there is none, so
// listeners can get an event with a null player.
void player_levels_added::from_host(CMemoryBuffer* buffer, void*, void* b, void*) {
  if (!buffer) return;
  auto* host = static_cast<i_game_player*>(b);
  player_levels_added event{host, bound_player(host), buffer->readInt()};
  dispatch_from_host(event);
}

void item_synced::from_host(CMemoryBuffer* buffer, void*, void* b, void*) {
  if (!buffer) return;
  auto* host = static_cast<i_game_player*>(b);
  const int32_t item_id = buffer->readInt();
  const int32_t count = buffer->readInt();
  std::string text = buffer->readString();
  const int32_t reason = buffer->readInt();
  // With a host player the id comes from it and the buffer's last int stays unread; without one
  // that int is the id. It follows reason, so it must be read last.
  const int64_t player_id = host ? host->get_player_id() : buffer->readInt();
  item_synced event{host, bound_player(host), item_id, count, std::move(text), reason, player_id};
  dispatch_from_host(event);
}

void item_consume_asked::from_host(CMemoryBuffer* buffer, void*, void* b, void*) {
  if (!buffer) return;
  auto* host = static_cast<i_game_player*>(b);
  const int32_t item_id = buffer->readInt();
  const int32_t count = buffer->readInt();
  item_consume_asked event{host, bound_player(host), item_id, count, buffer->readString()};
  dispatch_from_host(event);
}

void rate_set::to_host() {
  CMemoryBuffer buffer(kRateBuffer);
  buffer.writeInt(static_cast<int32_t>(identity_of(player).get_player_id()));
  buffer.writeInt(room_id);
  buffer.writeInt(rate);
  (void)fireEvent(kId, &buffer, nullptr, nullptr, nullptr);
}

void turret_changed::to_host() {
  // No field is written, but listeners still get a buffer rather than null.
  CMemoryBuffer buffer;
  (void)fireEvent(kId, &buffer, &player, nullptr, nullptr);
}

void seat_asked::to_host() {
  CMemoryBuffer buffer(kSeatBuffer);
  buffer.writeInt(room_id);
  buffer.write_byte(flag);
  // The one form here that brings an answer back: it is handed to fireEventRet and then copied
  // into stop and result, for the code that fired the event.
  CEventRetValue answer;
  (void)fireEventRet(kId, &buffer, &answer, &table, host_player, nullptr);
  stop = answer.stop;
  result = answer.result;
}

void recharged::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(amount);
  // A local copy gives the first pointer an int to point at; it lives only until to_host returns,
  // and a listener writing through it leaves amount as it was.
  int value = amount;
  (void)fireEvent(kId, &buffer, &value, &handler_of(player), nullptr);
}

// The set of activity ids is passed with its const cast away, since the form's pointers are plain
// void*; listeners must treat it as read-only.
void activity_state_changed::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(activity_id);
  buffer.writeInt(state);
  (void)fireEvent(kId, &buffer, &schedule, const_cast<std::set<int32_t>*>(&activity_ids), nullptr);
}

void rank_robots_wanted::to_host() {
  CMemoryBuffer buffer(kRankRobotsBuffer);
  // The list's order is the form's field order, and six ints take 24 of the buffer's 32 bytes.
  for (int32_t value : {ranking_type, robot_count, min_value, max_value, his_count_min, his_count_max}) {
    buffer.writeInt(value);
  }
  (void)fireEvent(kId, &buffer, &source, nullptr, nullptr);
}

void fish_killed::to_host() {
  if (!eventHeard(kId)) return;
  CMemoryBuffer buffer(kKindBuffer);
  // A fish with a configuration row is reported by the row's mID, one without by its own fish id.
  buffer.writeInt(fish.get_fish_cfg() ? fish.get_fish_cfg()->mID : fish.get_fish_id());
  // Lives on the stack of this call and points at the event's own objects, so a listener must not
  // keep the pointer.
  fish_space::fish_die_event event;
  event.fish = &fish;
  event.player = &player;
  event.bullet = &bullet;
  event.reward = &reward;
  (void)fireEvent(kId, &buffer, &fish, &event, &drops);
}

void day_reset::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  i_game_player* host = host_of(player);
  buffer.writeInt(static_cast<int32_t>(identity_of(player).get_player_id()));
  // One byte, 1 at midnight and 0 otherwise, after the 32-bit player id: 5 of the 8 bytes.
  buffer.write_byte(midnight ? 1 : 0);
  (void)fireEvent(kId, &buffer, host, host, nullptr);
}

void seat_taken::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(room_id);
  buffer.writeInt(table_id);
  (void)fireEvent(kId, &buffer, &room, host_player, nullptr);
}

void table_left::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  i_game_player* host = host_of(player);
  buffer.writeInt(room_id);
  buffer.write_byte(change_table ? 1 : 0);
  (void)fireEvent(kId, &buffer, host, host, nullptr);
}

void reward_paid::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  // The scene wins when both are set. Each branch is cast to void* so that the two pointer types
  // can share one conditional.
  void* source = scene ? static_cast<void*>(scene) : static_cast<void*>(settlement);
  (void)fireEvent(kId, &buffer, source, host_of(player), &reward);
}

// The fish is passed by address, so it must still be alive here: fish_mgr fires this before it
// erases the entry.
void fish_left::to_host() {
  CMemoryBuffer buffer(kFishLeftBuffer);
  buffer.writeInt(fish.get_fish_id());
  (void)fireEvent(kId, &buffer, &fishes, &fish, nullptr);
}

namespace {

// Out of line, so that a shot's test whether anyone hears it stays a few instructions.
[[gnu::noinline]] void send_shot_fired(int32_t shot_rate, fish_space::logic_player& player) {
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(shot_rate);
  (void)fireEvent(shot_fired::kId, &buffer, nullptr, &player, nullptr);
}

}  // namespace

void shot_fired::to_host() {
  if (eventHeard(kId)) send_shot_fired(shot_rate, player);
}

}  // namespace play
