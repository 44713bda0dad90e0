// The activity events' handlers: the host's player events (levels added, an item change to
// apply, a consumption asked for) turned into calls on the player, and the activity
// schedule's state changes turned into the rooms' activity spawner rows
// (Fish_NormalOutFishActivityCFG). They keep no state; the feature's init subscribes them.
// Host's calling thread only.
#pragma once

#include <cstdint>
#include <set>

namespace play {
struct activity_state_changed;
struct item_consume_asked;
struct item_synced;
struct player_levels_added;
}  // namespace play

namespace activity_events {

// The contribution item: its changes go to the player's contribution.
inline constexpr int32_t kContributionItem = 29;
// The reason of the items taken for the host's consumption request.
inline constexpr int32_t kConsumeReason = 91;

// A player that is not a robot gets the levels (item_owner::gain_player_levels).
void on_player_levels_added(play::player_levels_added& event);
// Item 29: the bound player receives it (item_owner::add_to_bag); without a bound
// player the id's contribution changes by the count (lobby_reloads::add_contribution).
// Any other item: a negative count is taken (logic_player::use_item with -count), else the
// item is received; without a host player the change is logged and dropped, with an
// unbound one nothing happens.
void on_item_synced(play::item_synced& event);
// A bound player answers the host (item_owner::answer_consume_request): 2 for a negative
// count, 86 when it holds fewer, else 1 with the count taken (reason 91), 2 when the take
// fails; a count of 0 is met with nothing taken.
void on_item_consume_asked(play::item_consume_asked& event);
// Every room named by a row of the event's activities takes the rows (state 0: none) and
// has its tables reloaded, once each, in room order; then one line per activity id.
void on_activity_state_changed(play::activity_state_changed& event);

// The rooms' activity rows of the activities (ascending id; each activity's rows in
// ascending "ID", each row's rooms in list order): with a state not 0 every row joins the rooms of
// its "RoomList", with state 0 those rooms get an empty list. Each room takes its list
// (lobby_reloads::set_room_activity_rows); a room the lobby lacks is logged. `touched`, when
// given, receives the rooms that took their list.
void refresh_out_fish(const std::set<int32_t>& activity_ids, int32_t state, std::set<int32_t>* touched);

}  // namespace activity_events
