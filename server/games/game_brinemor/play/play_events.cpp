#include "game_brinemor/play/play_events.h"

#include <algorithm>

#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/player/logic_player.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"

namespace play {

namespace {

// Buffer capacities of the host forms, as the fire sites have always made them.
constexpr int kKindBuffer = 64;
constexpr int kSmallBuffer = 8;
constexpr int kFishLeftBuffer = 32;

// A progress step in its host form, passed to the typed subscribers of E.
template <class E>
void step_from_host(CMemoryBuffer* buffer, CEvent*, void*, void* host_player, void*) {
  auto* host = static_cast<i_game_player*>(host_player);
  if (!host || !buffer) return;
  boost::shared_ptr<i_game_phandler> handler = host->get_phandler();
  auto* player = dynamic_cast<fish_space::logic_player*>(handler.get());
  if (!player) return;
  const int32_t first = buffer->readInt();
  const int32_t second = buffer->readInt();
  fire(E{{*player, first, second}});
}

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

void listen_at_host_edge() {
  static CEventManager* subscribed_to = nullptr;
  CEventManager* manager = getEventManager();
  if (!manager || manager == subscribed_to) return;
  (void)subscribeEvent(level_step::kId, step_from_host<level_step>);
  (void)subscribeEvent(host_step::kId, step_from_host<host_step>);
  subscribed_to = manager;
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
