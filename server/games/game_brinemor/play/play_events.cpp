/*
 * Registers the module's events with the host and keeps each typed subscriber list steady while it
 * is dispatched. Outside a walk, add and remove change the list at once; during one they queue or
 * mute entries and mark the list changed, and the last walk to end settles it.
 */
#include "game_brinemor/play/play_events.h"

#include <algorithm>

#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"

namespace play {

void register_events() {
  for (const event_line& line : kEventLines) {
    if (line.at != edge::module) continue;
    if (!registerEvent(line.id, line.name)) {
      get_logger()->errorFmt("play event %d (%s) is registered already; the first registration stays", line.id,
                             line.name);
    }
  }
}

namespace detail {

bool bridge_from_host(int id, host_relay relay) {
  // The manager each event is bridged on; a bridge is never removed, and its handler
  // holds no subscriber of its own.
  static lasting<std::map<int, const CEventManager*>> bridged;
  CEventManager* manager = getEventManager();
  if (!manager) return false;
  const CEventManager*& on = bridged.get()[id];
  if (on == manager) return true;
  if (manager->subscribe(id, EventCallback::of(relay, nullptr)) == 0) return false;
  // Noted only after the subscription succeeded, so a failed bridge is tried again by the next
  // subscriber.
  on = manager;
  return true;
}

uint32_t subscriber_list::add(void* owner, thunk call, int order) {
  // Muted entries do not count, so a handler removed during a walk may subscribe again within it.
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
  if (walking()) {
    waiting_.push_back(e);
    state_ |= kChanged;
  } else {
    insert(e);
  }
  return e.handle;
}

void subscriber_list::insert(const entry& e) {
  // Placing it after its equals keeps subscription order within one `order`.
  auto at = std::upper_bound(entries_.begin(), entries_.end(), e,
                             [](const entry& a, const entry& b) { return a.order < b.order; });
  entries_.insert(at, e);
}

void subscriber_list::remove(uint32_t handle) {
  for (std::vector<entry>* list : {&entries_, &waiting_}) {
    for (auto it = list->begin(); it != list->end(); ++it) {
      if (it->handle != handle) continue;
      if (walking()) {
        // A walk under way calls it no more; it leaves the list when the walk ends.
        it->handle = 0;
        // dispatch calls entries without looking at the handle, so a muted one needs a handler
        // that does nothing.
        it->call = [](void*, void*) {};
        state_ |= kChanged;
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

void subscriber_list::end_walk() {
  state_ -= kWalking;
  // Two nested walks with a change make 2 + 2 + 1 = 5; the inner end leaves 3, the outer 1, and
  // only then is it settled.
  if (state_ == kChanged) settle();
}

void subscriber_list::settle() {
  state_ = 0;
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const entry& e) { return e.handle == 0; }),
                 entries_.end());
  std::vector<entry> joining;
  joining.swap(waiting_);
  for (const entry& e : joining) {
    // A subscriber added and removed within the same walk has handle 0 and never joins.
    if (e.handle != 0) insert(e);
  }
}

}  // namespace detail
}  // namespace play
