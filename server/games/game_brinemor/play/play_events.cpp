#include "game_brinemor/play/play_events.h"

#include <algorithm>

#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/player/logic_player.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"

namespace play {

namespace {

// Buffer capacities of the host forms, as the fire sites have always made them.
constexpr int kKindBuffer = 64;
constexpr int kSmallBuffer = 8;
constexpr int kFishLeftBuffer = 32;
constexpr int kRateBuffer = 12;
constexpr int kSeatBuffer = 32;

}  // namespace

void register_events() {
  for (const event_line& line : kEventLines) {
    if (line.at != edge::module) continue;
    if (!registerEvent(line.id, line.name)) {
      get_logger()->errorFmt("play event %d (%s) is registered already; the first registration stays", line.id,
                             line.name);
    }
  }
}

void player_entered::to_host() {
  i_game_player* host = player.get_player().get();
  (void)fireEvent(kId, nullptr, host, host, nullptr);
}

void player_notified::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  (void)fireEvent(kId, &buffer, nullptr, nullptr, nullptr);
}

void play_pool_kill::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(fish_id);
  buffer.writeInt(static_cast<int32_t>(-value));
  (void)fireEvent(kId, &buffer, &player, nullptr, nullptr);
}

void currency_changed::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(kind);
  buffer.writeInt(delta);
  i_game_player* host = player.get_player().get();
  (void)fireEvent(kId, &buffer, host, host, nullptr);
}

void statistics::to_host() { (void)fireEvent(kId, &buffer, a, b, c); }

void statistics::from_host(CMemoryBuffer* buffer, void* a, void* b, void* c) {
  if (!buffer) return;
  statistics event{*buffer, a, b, c};
  dispatch_from_host(event);
}

void head_frame_changed::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(head_id);
  buffer.writeInt(frame_id);
  i_game_player* host = player.get_player().get();
  (void)fireEvent(kId, &buffer, host, host, nullptr);
}

void player_level_reached::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(level);
  buffer.writeInt(second);
  (void)fireEvent(kId, &buffer, host_player, host_player, nullptr);
}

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

void rate_set::to_host() {
  CMemoryBuffer buffer(kRateBuffer);
  buffer.writeInt(static_cast<int32_t>(player.get_player_id()));
  buffer.writeInt(room_id);
  buffer.writeInt(rate);
  (void)fireEvent(kId, &buffer, nullptr, nullptr, nullptr);
}

void turret_changed::to_host() {
  CMemoryBuffer buffer;
  (void)fireEvent(kId, &buffer, &player, nullptr, nullptr);
}

void seat_asked::to_host() {
  CMemoryBuffer buffer(kSeatBuffer);
  buffer.writeInt(room_id);
  buffer.write_byte(flag);
  CEventRetValue answer;
  (void)fireEventRet(kId, &buffer, &answer, &table, host_player, nullptr);
  stop = answer.stop;
  result = answer.result;
}

void recharged::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(amount);
  int value = amount;
  (void)fireEvent(kId, &buffer, &value, static_cast<i_game_phandler*>(&player), nullptr);
}

void fish_killed::to_host() {
  CMemoryBuffer buffer(kKindBuffer);
  buffer.writeInt(fish.get_fish_cfg() ? fish.get_fish_cfg()->mID : fish.get_fish_id());
  fish_space::fish_die_event event;
  event.fish = &fish;
  event.player = &player;
  event.bullet = &bullet;
  event.reward = &reward;
  (void)fireEvent(kId, &buffer, &fish, &event, &drops);
}

void day_reset::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  i_game_player* host = player.get_player().get();
  buffer.writeInt(static_cast<int32_t>(player.get_player_id()));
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
  i_game_player* host = player.get_player().get();
  buffer.writeInt(room_id);
  buffer.write_byte(change_table ? 1 : 0);
  (void)fireEvent(kId, &buffer, host, host, nullptr);
}

void reward_paid::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  (void)fireEvent(kId, &buffer, &scene, player.get_host_player(), &reward);
}

void fish_left::to_host() {
  CMemoryBuffer buffer(kFishLeftBuffer);
  buffer.writeInt(fish.get_fish_id());
  (void)fireEvent(kId, &buffer, &fishes, &fish, nullptr);
}

void shot_fired::to_host() {
  CMemoryBuffer buffer(kSmallBuffer);
  buffer.writeInt(shot_rate);
  (void)fireEvent(kId, &buffer, nullptr, &player, nullptr);
}

namespace detail {

bool bridge_from_host(int id, void (*from_host)(CMemoryBuffer*, void*, void*, void*)) {
  // The manager each event is bridged on; a bridge is never removed, and its handler
  // holds no subscriber of its own.
  static lasting<std::map<int, const CEventManager*>> bridged;
  CEventManager* manager = getEventManager();
  if (!manager) return false;
  const CEventManager*& on = bridged.get()[id];
  if (on == manager) return true;
  auto relay = [from_host](CMemoryBuffer* buffer, CEvent*, void* a, void* b, void* c) { from_host(buffer, a, b, c); };
  if (manager->subscribe(id, relay) == 0) return false;
  on = manager;
  return true;
}

uint32_t subscriber_list::add(void* owner, thunk call, int order) {
  auto listening = [&](const entry& e) { return e.handle != 0 && (single_ || (e.owner == owner && e.call == call)); };
  if (std::any_of(entries_.begin(), entries_.end(), listening) ||
      std::any_of(waiting_.begin(), waiting_.end(), listening)) {
    get_logger()->errorFmt(single_ ? "play event %d (%s) takes one subscriber and has it; the new one is refused"
                                   : "play event %d (%s): this handler listens already; the second subscription is "
                                     "refused",
                           id_, name_);
    return 0;
  }
  const entry e{owner, call, order, next_handle_++};
  if (firing_ > 0) {
    waiting_.push_back(e);
    changed_ = true;
  } else {
    insert(e);
  }
  return e.handle;
}

void subscriber_list::insert(const entry& e) {
  auto at = std::upper_bound(entries_.begin(), entries_.end(), e,
                             [](const entry& a, const entry& b) { return a.order < b.order; });
  entries_.insert(at, e);
}

void subscriber_list::remove(uint32_t handle) {
  for (std::vector<entry>* list : {&entries_, &waiting_}) {
    for (auto it = list->begin(); it != list->end(); ++it) {
      if (it->handle != handle) continue;
      if (firing_ > 0) {
        it->handle = 0;
        changed_ = true;
      } else {
        list->erase(it);
      }
      return;
    }
  }
}

std::size_t subscriber_list::size() const {
  std::size_t n = 0;
  for (const entry& e : entries_) n += e.handle != 0;
  for (const entry& e : waiting_) n += e.handle != 0;
  return n;
}

void subscriber_list::walk(void* payload) {
  ++firing_;
  // Nothing moves the held entries while they are walked: an add waits, a removal only
  // clears the handle.
  for (std::size_t i = 0, n = entries_.size(); i < n; ++i) {
    const entry& e = entries_[i];
    if (e.handle != 0) e.call(e.owner, payload);
  }
  if (--firing_ == 0 && changed_) settle();
}

void subscriber_list::settle() {
  changed_ = false;
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const entry& e) { return e.handle == 0; }),
                 entries_.end());
  std::vector<entry> joining;
  joining.swap(waiting_);
  for (const entry& e : joining) {
    if (e.handle != 0) insert(e);
  }
}

}  // namespace detail
}  // namespace play
