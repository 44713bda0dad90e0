// play_events: the events of the play roads, one line each (id, payload, where the host
// sees it), with a typed subscribe<E> / fire(E{...}) over them. The core's kill, seat and
// fire roads fire these and name no feature; a feature subscribes in its own init and
// keeps the returned subscription for as long as it listens. Game thread only.
//
// Typed subscribers are held here, in the module, so that they live as long as the
// systems that make them; they run in their `order` (lower first; the payload names the
// slots where the order matters), then in subscription order. An event at the host edge
// is fired first on the host's event manager in its buffer form, under its number, for
// the host's and the raw subscribers, then to the typed subscribers. An event the host fires
// too (`kHostFires`) reaches its typed subscribers from the host's manager, for the host's
// fires and the module's alike: the first typed subscriber bridges it there, and the
// payload is rebuilt from its buffer form (`from_host`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class logic_scene;
class logic_room;
class logic_table;
class i_game_player;
class room_player;
class CMemoryBuffer;
class CEvent;
class game_sys_base;

namespace fish_space {
class log_player;
class fish_mgr;
class fish_scene_port;
class logic_bullet;
class logic_fish;
class logic_player;
struct HitRewardEventData;
}  // namespace fish_space

namespace play {

class room_rules_set;

// Where an event meets the host: registered by the module under its name, registered by
// the host, or only inside the module (no id on the host's manager).
enum class edge { module, host, inside };

// A line of the list that the module fires or registers in its raw form only.
struct untyped {
  static constexpr int kId = -1;
};

// ---- payloads -------------------------------------------------------------------------

// 1, the player entered the lobby (its document read). Host form: no buffer; a = b = the
// host player.
struct player_entered {
  static constexpr int kId = 1;
  static constexpr const char* kName = "player_entered";
  fish_space::logic_player& player;
  void to_host();
};

// 2, a player was announced to the started lobby. Host form: an empty buffer of 8 bytes;
// no arguments.
struct player_notified {
  static constexpr int kId = 2;
  static constexpr const char* kName = "player_notified";
  void to_host();
};

// 3, the player left the game. The host fires it. Host form: the player id; no arguments.
struct player_left {
  static constexpr int kId = 3;
  static constexpr const char* kName = "player_left";
  static constexpr bool kHostFires = true;
  int32_t player_id;
  void to_host();
  static void from_host(CMemoryBuffer* buffer, void* a, void* b, void* c);
};

// 7, a kill was paid from the room's play pool. Host form: the fish id, minus the value;
// a = the player.
struct play_pool_kill {
  static constexpr int kId = 7;
  static constexpr const char* kName = "play_pool_kill";
  fish_space::logic_player& player;
  int32_t fish_id;
  int64_t value;
  void to_host();
};

// 8, one of the player's currencies changed. Host form: the currency kind, the change
// (held to int32); a = b = the host player.
struct currency_changed {
  static constexpr int kId = 8;
  static constexpr const char* kName = "currency_changed";
  fish_space::logic_player& player;
  int32_t kind;
  int32_t delta;
  void to_host();
};

// 10, a statistics record: the buffer holds the stat kind, then its values; a and b are
// the fire site's (b the player a writer counts once for, when given). The host fires it
// too. Host form: the buffer; a, b, c.
struct statistics {
  static constexpr int kId = 10;
  static constexpr const char* kName = "statistics";
  static constexpr bool kHostFires = true;
  CMemoryBuffer& buffer;
  void* a;
  void* b;
  void* c;
  void to_host();
  static void from_host(CMemoryBuffer* buffer, void* a, void* b, void* c);
};

// 11, the player's VIP level changed. The host fires it. Host form: two ints, the second
// the new VIP level; b = the host player.
struct vip_changed {
  static constexpr int kId = 11;
  static constexpr const char* kName = "vip_changed";
  static constexpr bool kHostFires = true;
  i_game_player* host_player;
  int32_t first;
  int32_t vip_level;
  void to_host();
  static void from_host(CMemoryBuffer* buffer, void* a, void* b, void* c);
};

// 12, the player's head or frame changed. Host form: head id, frame id; a = b = the host
// player.
struct head_frame_changed {
  static constexpr int kId = 12;
  static constexpr const char* kName = "head_frame_changed";
  fish_space::logic_player& player;
  int32_t head_id;
  int32_t frame_id;
  void to_host();
};

// 14, the player reached a player level (one event per level). The host fires it too.
// Host form: the level, then `second` (1 from the level rewards); a = b = the host player.
struct player_level_reached {
  static constexpr int kId = 14;
  static constexpr const char* kName = "player_level_reached";
  static constexpr bool kHostFires = true;
  i_game_player* host_player;
  int32_t level;
  int32_t second = 1;
  void to_host();
  static void from_host(CMemoryBuffer* buffer, void* a, void* b, void* c);
};

// 16, the player's cannon rate was set at a table. Host form: player id, RoomID, rate; no
// arguments.
struct rate_set {
  static constexpr int kId = 16;
  static constexpr const char* kName = "rate_set";
  fish_space::logic_player& player;
  int32_t room_id;
  int32_t rate;
  void to_host();
};

// 17, the player's turret changed. Host form: an empty buffer; a = the player.
struct turret_changed {
  static constexpr int kId = 17;
  static constexpr const char* kName = "turret_changed";
  fish_space::logic_player& player;
  void to_host();
};

// 6, a fish was killed and its rewards computed; subscribers may add items to `drops`,
// which the kill pays next. Host form: the kind id; a = the fish, b = its fish_die_event,
// c = the drop map.
struct fish_killed {
  static constexpr int kId = 6;
  static constexpr const char* kName = "fish_killed";
  // Subscribers that add drops run before those that only read the kill.
  enum order : int { add_drops = 0, observe = 1 };
  fish_space::fish_scene_port* scene;  // the fish's scene; null outside a scene
  fish_space::logic_player& player;
  fish_space::logic_fish& fish;
  fish_space::logic_bullet& bullet;
  fish_space::HitRewardEventData& reward;
  std::map<int32_t, int32_t>& drops;  // fish_space::drop_map
  void to_host();
};

// 15, a progress step the host reports, with its two values. The host fires it. Host
// form: the two values; a = b = the host player.
struct host_step {
  static constexpr int kId = 15;
  static constexpr const char* kName = "host_step";
  static constexpr bool kHostFires = true;
  i_game_player* host_player;
  int32_t first;
  int32_t second;
  void to_host();
  static void from_host(CMemoryBuffer* buffer, void* a, void* b, void* c);
};

// 19, the player's daily reset (midnight: true from the midnight processing, false on
// entering). Host form: player id, the flag byte; a = b = the host player.
struct day_reset {
  static constexpr int kId = 19;
  static constexpr const char* kName = "day_reset";
  fish_space::logic_player& player;
  bool midnight;
  void to_host();
};

// 20, a player came into a room (the room's form; the table's answering form stays raw).
// Host form: RoomID, table id; a = the room, b = the host player.
struct seat_taken {
  static constexpr int kId = 20;
  static constexpr const char* kName = "seat_taken";
  logic_room& room;
  i_game_player* host_player;
  int32_t room_id;
  int32_t table_id;
  room_player& player;
  void to_host();
};

// 20's answering form: the table asks whether the player may take its seat. Host form:
// RoomID, the seat flag byte; a = the table, b = the host player; the answer is the host
// subscribers' stop and result. Typed subscribers run after them and may refuse too (stop
// set, result not success).
struct seat_asked {
  static constexpr int kId = 20;
  static constexpr const char* kName = "seat_asked";
  logic_table& table;
  i_game_player* host_player;
  int32_t room_id;
  uint8_t flag;
  bool stop = false;
  int32_t result = 0;
  void to_host();
};

// 21, the player left the table (fired while it still sits there). Host form: room id,
// the change-table flag byte; a = b = the host player.
struct table_left {
  static constexpr int kId = 21;
  static constexpr const char* kName = "table_left";
  // The player's own table state is settled first, in this order (the score pool stored,
  // the envelopes flushed, the mini games finished); the other subscribers run after it.
  enum order : int { store_score_pool = -3, flush_envelopes = -2, finish_mini_games = -1, observe = 0 };
  fish_space::logic_player& player;
  int32_t room_id;
  bool change_table;
  void to_host();
};

// 30, the host adds player levels. The host fires it. Host form: the count, then a byte
// the module does not read; b = the host player.
struct player_levels_added {
  static constexpr int kId = 30;
  static constexpr const char* kName = "player_levels_added";
  static constexpr bool kHostFires = true;
  i_game_player* host_player;
  fish_space::logic_player* player;  // bound to the host player; null when none is
  int32_t count;
  static void from_host(CMemoryBuffer* buffer, void* a, void* b, void* c);
};

// 31, the host reports an item change of a player to apply here. The host fires it. Host
// form: item id, count (negative for a removal), text, reason, then, without a host
// player, the player's id; b = the host player or null.
struct item_synced {
  static constexpr int kId = 31;
  static constexpr const char* kName = "item_synced";
  static constexpr bool kHostFires = true;
  i_game_player* host_player;
  fish_space::logic_player* player;  // bound to the host player; null when none is
  int32_t item_id;
  int32_t count;
  std::string text;
  int32_t reason;
  int64_t player_id;  // the host player's id; without one, the id read after the reason
  static void from_host(CMemoryBuffer* buffer, void* a, void* b, void* c);
};

// 32, the host asks to take a count of an item from a player, answered through the host
// player. The host fires it. Host form: item id, count, text; b = the host player.
struct item_consume_asked {
  static constexpr int kId = 32;
  static constexpr const char* kName = "item_consume_asked";
  static constexpr bool kHostFires = true;
  i_game_player* host_player;
  fish_space::logic_player* player;  // bound to the host player; null when none is
  int32_t item_id;
  int32_t count;
  std::string text;
  static void from_host(CMemoryBuffer* buffer, void* a, void* b, void* c);
};

// 25, a kill or settlement was paid. Host form: 8 empty bytes; a = the scene (the torpedo
// system for a torpedo's settlement), b = the host player, c = the reward.
struct reward_paid {
  static constexpr int kId = 25;
  static constexpr const char* kName = "reward_paid";
  logic_scene* scene;  // the kill's scene; null for a torpedo's settlement
  fish_space::logic_player& player;
  fish_space::HitRewardEventData& reward;
  game_sys_base* settlement = nullptr;  // the torpedo system that settled, else null
  void to_host();
};

// 34, an operation activity runs today (state 1) or ran yesterday and no longer does
// (state 0): the schedule's day load fires it once per id, ascending, the ends first.
// Host form: the activity id, the state; a = the schedule's system, b = the ids (today's
// for state 1, the ended id alone for state 0).
struct activity_state_changed {
  static constexpr int kId = 34;
  static constexpr const char* kName = "activity_state_changed";
  static constexpr int32_t kEnded = 0;
  static constexpr int32_t kRunning = 1;
  game_sys_base& schedule;
  int32_t activity_id;
  int32_t state;
  const std::set<int32_t>& activity_ids;
  void to_host();
};

// 35, a fish of kind 710 left the scene. Host form: the kind id; a = the fish manager,
// b = the fish.
struct fish_left {
  static constexpr int kId = 35;
  static constexpr const char* kName = "fish_left";
  fish_space::fish_mgr& fishes;
  fish_space::logic_fish& fish;
  void to_host();
};

// 37, the host read its tables again. The host fires it. Host form: no buffer; no arguments.
struct config_reloaded {
  static constexpr int kId = 37;
  static constexpr const char* kName = "config_reloaded";
  static constexpr bool kHostFires = true;
  void to_host();
  static void from_host(CMemoryBuffer* buffer, void* a, void* b, void* c);
};

// 38, a shot passed its mode's check. Host form: bullet rate x room rate; a = null,
// b = the player.
struct shot_fired {
  static constexpr int kId = 38;
  static constexpr const char* kName = "shot_fired";
  fish_space::logic_player& player;
  int32_t shot_rate;
  // The rules of the shooter's room, as the shot looked them up.
  const room_rules_set& rules;
  void to_host();
};

// 39, the player recharged. Host form: the amount; a = the amount (an int), b = the
// player's packet handler.
struct recharged {
  static constexpr int kId = 39;
  static constexpr const char* kName = "recharged";
  fish_space::logic_player& player;
  int32_t amount;
  void to_host();
};

// 40, robots are wanted for a ranking: a rank robots' daily trigger came due on the
// default server; each ranking adds its robots itself. Host form: ranking type, robot
// count, the score range, the history-count range; a = the firing system.
struct rank_robots_wanted {
  static constexpr int kId = 40;
  static constexpr const char* kName = "rank_robots_wanted";
  game_sys_base& source;
  int32_t ranking_type;
  int32_t robot_count;
  int32_t min_value;
  int32_t max_value;
  int32_t his_count_min;
  int32_t his_count_max;
  void to_host();
};

// A hit attempt on a fish by a bullet (every unit of power, before the decision).
struct fish_hit {
  static constexpr int kId = 1001;
  static constexpr const char* kName = "fish_hit";
  int32_t kind_id;
  int32_t bullet_rate;
  bool violent;
};

// A fish was destroyed (killed, swum out or cleared) with its hit income.
struct fish_destroyed {
  static constexpr int kId = 1002;
  static constexpr const char* kName = "fish_destroyed";
  // A subscriber that books the income as its own sets `claimed` at `claim`; those at
  // `book` book only an unclaimed income; the room's shark outlay (the core, after the
  // event) too.
  enum order : int { claim = 0, book = 1, observe = 2 };
  int32_t room_id;
  int32_t kind_id;
  int32_t type;  // the kind's "Type"
  int32_t income;
  bool claimed = false;
};

// One item of a kill's drops was paid to the player.
struct kill_item_paid {
  static constexpr int kId = 1003;
  static constexpr const char* kName = "kill_item_paid";
  fish_space::logic_player& player;
  int32_t room_id;
  int32_t item_id;
  int32_t count;
};

// A warhead kill asks to be settled: the one subscriber sets `settled` and the rewards.
// Nobody settling refuses the kill.
struct warhead_settle {
  static constexpr int kId = 1004;
  static constexpr const char* kName = "warhead_settle";
  static constexpr bool kSingle = true;
  fish_space::logic_player& player;
  int32_t warhead_id;
  int32_t fish_score;
  bool settled = false;
  int32_t gold = 0;
  int32_t ticket = 0;
};

// A warhead kill was settled and its drop added; subscribers may set the reward's points.
struct warhead_paid {
  static constexpr int kId = 1005;
  static constexpr const char* kName = "warhead_paid";
  fish_space::logic_player& player;
  int32_t warhead_id;
  fish_space::HitRewardEventData& reward;
};

// The player's armed-shark energy (its kill drops, or its gold outlay alone) is to be
// recorded.
struct shark_energy_dropped {
  static constexpr int kId = 1006;
  static constexpr const char* kName = "shark_energy_dropped";
  fish_space::log_player& player;
  int32_t energy_drop;
  int32_t kill_count;
};

// A configuration table was read again at run time (the server tool's reload list); its
// readers rebuild what they derived from it.
struct table_reloaded {
  static constexpr int kId = 1007;
  static constexpr const char* kName = "table_reloaded";
  const std::string& table;
};

// The fish tables (Fish_OddsCFG, Fish_FishCFG) were read again and the rooms and their
// tables have taken the new rows; other keepers of fish rows look theirs up again.
struct fish_tables_reloaded {
  static constexpr int kId = 1009;
  static constexpr const char* kName = "fish_tables_reloaded";
};

// The player composed `count` of an item (after the made items were received).
struct item_composed {
  static constexpr int kId = 1008;
  static constexpr const char* kName = "item_composed";
  fish_space::logic_player& player;
  int32_t item_id;
  int32_t count;
};

// The item log recorded a torpedo item's new count for the player (a ranked torpedo
// changed with a reason, the player no robot).
struct torpedo_count_saved {
  static constexpr int kId = 1010;
  static constexpr const char* kName = "torpedo_count_saved";
  fish_space::logic_player& player;
  int32_t item_id;
  int32_t count;
};

// A score item of a grade room reached the player's item path (categories 52 and 56):
// the path keeps nothing of it; the room's system takes the count.
struct score_item_received {
  static constexpr int kId = 1011;
  static constexpr const char* kName = "score_item_received";
  fish_space::logic_player& player;
  int32_t category;
  int32_t item_id;
  int64_t count;
  int32_t reason;
};

// A flood dragon (kind 705) was killed in a palace room: its dimensity pick opens the
// killer's flood-dragon lottery instead of being paid.
struct flood_dragon_killed {
  static constexpr int kId = 1012;
  static constexpr const char* kName = "flood_dragon_killed";
  fish_space::logic_player& player;
  int32_t dimensity;
  int32_t bullet_rate;
  bool point_kill;
};

// A client asked for one activity's information by its id (0 when the request had none);
// the feature owning the id answers, every other one ignores it.
struct activity_info_asked {
  static constexpr int kId = 1013;
  static constexpr const char* kName = "activity_info_asked";
  i_game_player* host_player;
  int32_t activity_id;
};

// ---- the list -------------------------------------------------------------------------
// X(id, name as registered, payload, edge). Ids below 1000 keep the numbers the host knows.
#define BRINE_PLAY_EVENTS(X)                                 \
  X(1, "host", player_entered, edge::host)                    \
  X(2, "host", player_notified, edge::host)                   \
  X(3, "host", player_left, edge::host)                       \
  X(6, "int", fish_killed, edge::module)                     \
  X(7, "int", play_pool_kill, edge::module)                  \
  X(8, "host", currency_changed, edge::host)                  \
  X(10, "host", statistics, edge::host)                       \
  X(11, "host", vip_changed, edge::host)                      \
  X(12, "host", head_frame_changed, edge::host)               \
  X(14, "host", player_level_reached, edge::host)             \
  X(15, "host", host_step, edge::host)                        \
  X(16, "host", rate_set, edge::host)                         \
  X(17, "host", turret_changed, edge::host)                   \
  X(19, "int-bool", day_reset, edge::module)                 \
  X(20, "int", seat_taken, edge::module)                     \
  X(21, "int-bool", table_left, edge::module)                \
  X(25, "int", reward_paid, edge::module)                    \
  X(27, "int", untyped, edge::module)                        \
  X(28, "int", untyped, edge::module)                        \
  X(30, "int", player_levels_added, edge::module)            \
  X(31, "int", item_synced, edge::module)                    \
  X(32, "int", item_consume_asked, edge::module)             \
  X(33, "int-int", untyped, edge::module)                    \
  X(34, "int", activity_state_changed, edge::module)         \
  X(35, "int", fish_left, edge::module)                      \
  X(36, "int", untyped, edge::module)                        \
  X(37, "host", config_reloaded, edge::host)                  \
  X(38, "int", shot_fired, edge::module)                     \
  X(39, "int", recharged, edge::module)                      \
  X(40, "int", rank_robots_wanted, edge::module)            \
  X(41, "int", untyped, edge::module)                        \
  X(1001, "int", fish_hit, edge::inside)                     \
  X(1002, "int", fish_destroyed, edge::inside)               \
  X(1003, "int", kill_item_paid, edge::inside)               \
  X(1004, "int", warhead_settle, edge::inside)               \
  X(1005, "int", warhead_paid, edge::inside)                 \
  X(1006, "int", shark_energy_dropped, edge::inside)         \
  X(1007, "text", table_reloaded, edge::inside)             \
  X(1008, "int", item_composed, edge::inside)               \
  X(1009, "none", fish_tables_reloaded, edge::inside)        \
  X(1010, "int", torpedo_count_saved, edge::inside)         \
  X(1011, "int", score_item_received, edge::inside)        \
  X(1012, "int", flood_dragon_killed, edge::inside)       \
  X(1013, "int", activity_info_asked, edge::inside)

struct event_line {
  int id;
  const char* name;
  edge at;
};
#define BRINE_PLAY_EVENT_LINE(id, name, payload, at) event_line{id, name, at},
inline constexpr event_line kEventLines[] = {BRINE_PLAY_EVENTS(BRINE_PLAY_EVENT_LINE)};
#undef BRINE_PLAY_EVENT_LINE

constexpr bool ids_unique() {
  for (std::size_t i = 0; i < std::size(kEventLines); ++i) {
    for (std::size_t j = i + 1; j < std::size(kEventLines); ++j) {
      if (kEventLines[i].id == kEventLines[j].id) return false;
    }
  }
  return true;
}
static_assert(ids_unique(), "two lines of BRINE_PLAY_EVENTS share an id");
#define BRINE_PLAY_EVENT_CHECK(id, name, payload, at) \
  static_assert(payload::kId == (id) || payload::kId == untyped::kId, #payload " carries another id than its line");
BRINE_PLAY_EVENTS(BRINE_PLAY_EVENT_CHECK)
#undef BRINE_PLAY_EVENT_CHECK
static_assert(seat_asked::kId == seat_taken::kId, "the seat's answering form shares its event's id");

// Registers the lines of edge::module on the current host manager; an id already there is
// logged and keeps its first registration. Run once by the lobby's start-up.
void register_events();

// ---- typed subscribers ----------------------------------------------------------------

namespace detail {

using thunk = void (*)(void* owner, void* payload);

// The typed subscribers of one event.
class subscriber_list {
 public:
  constexpr subscriber_list(int id, const char* name, bool single) : id_(id), name_(name), single_(single) {}
  // The handle of the new subscriber; 0, logged, when it is refused: the same owner and
  // handler already listen, or the event takes one subscriber and has it.
  uint32_t add(void* owner, thunk call, int order);
  void remove(uint32_t handle);
  // Runs the subscribers in their order. Nothing moves the entries while they are walked:
  // an add waits, a removal mutes the entry. A subscriber's exception ends the walk and
  // goes to the fire site; the changes made meanwhile are settled first.
  void dispatch(void* payload) {
    if (entries_.empty()) return;
    state_ += kWalking;
    try {
      for (const entry& e : entries_) e.call(e.owner, payload);
    } catch (...) {
      end_walk();
      throw;
    }
    // The usual end: the outermost walk, nothing added or removed meanwhile.
    if (state_ == kWalking) [[likely]] {
      state_ = 0;
      return;
    }
    end_walk();
  }
  std::size_t size() const;
  // Whether a dispatch would run anyone (an entry added during a walk waits behind one that
  // is there).
  bool heard() const { return !entries_.empty(); }

 private:
  struct entry {
    void* owner;
    thunk call;       // muted once removed during a walk
    int order;
    uint32_t handle;  // 0 once removed during a walk
  };
  // state_: kWalking for each walk under way (nested walks add up), plus kChanged once a
  // subscriber was added or removed during them.
  static constexpr int kChanged = 1;
  static constexpr int kWalking = 2;
  bool walking() const { return state_ >= kWalking; }
  // One walk fewer under way; the last one to end settles the changes made meanwhile.
  void end_walk();
  void insert(const entry& e);
  void settle();

  int id_;
  const char* name_;
  bool single_;
  uint32_t next_handle_ = 1;
  int state_ = 0;
  std::vector<entry> entries_;  // by order, then handle
  std::vector<entry> waiting_;  // added during a walk; they join when it ends
};

// Makes the one raw subscription on the current host manager through which an event the
// host fires reaches its typed subscribers; again only for a new manager. False when the
// manager is missing or does not know the id.
// `relay` is the raw handler, called with a null first argument and the fire's buffer, event
// and pointers.
using host_relay = void (*)(void*, CMemoryBuffer*, CEvent*, void*, void*, void*);
bool bridge_from_host(int id, host_relay relay);

template <class E, class = void>
struct host_fires {
  static constexpr bool value = false;
};
template <class E>
struct host_fires<E, std::void_t<decltype(E::kHostFires)>> {
  static constexpr bool value = E::kHostFires;
};
template <class E>
void bridge() {
  if constexpr (host_fires<E>::value) {
    const host_relay relay = [](void*, CMemoryBuffer* buffer, CEvent*, void* a, void* b, void* c) {
      E::from_host(buffer, a, b, c);
    };
    (void)bridge_from_host(E::kId, relay);
  }
}

template <class E, class = void>
struct single_of {
  static constexpr bool value = false;
};
template <class E>
struct single_of<E, std::void_t<decltype(E::kSingle)>> {
  static constexpr bool value = E::kSingle;
};

// An object never destroyed, so that subscriptions held by other statics and singletons
// may end after it at exit; made at compile time when T can be.
template <class T>
union lasting {
  template <class... Args>
  constexpr explicit lasting(Args&&... args) : value(std::forward<Args>(args)...) {}
  constexpr ~lasting() {}
  T& get() { return value; }
  T value;
};

// Made at compile time, so that a fire reaches its list with no check of a first use.
template <class E>
inline constinit lasting<subscriber_list> list_of_event{E::kId, E::kName, single_of<E>::value};

template <class E>
subscriber_list& list_of() {
  return list_of_event<E>.get();
}

template <class M>
struct member_payload;
template <class C, class E>
struct member_payload<void (C::*)(E&)> {
  using type = E;
};

template <class E, class = void>
struct at_host_edge : std::false_type {};
template <class E>
struct at_host_edge<E, std::void_t<decltype(std::declval<E&>().to_host())>> : std::true_type {};

}  // namespace detail

// One typed subscription; unsubscribes when it ends. Empty when refused.
class subscription {
 public:
  subscription() = default;
  subscription(detail::subscriber_list* list, uint32_t handle) : list_(handle ? list : nullptr), handle_(handle) {}
  subscription(subscription&& other) noexcept : list_(other.list_), handle_(other.handle_) { other.list_ = nullptr; }
  subscription& operator=(subscription&& other) noexcept {
    if (this != &other) {
      reset();
      list_ = other.list_;
      handle_ = other.handle_;
      other.list_ = nullptr;
    }
    return *this;
  }
  subscription(const subscription&) = delete;
  subscription& operator=(const subscription&) = delete;
  ~subscription() { reset(); }
  explicit operator bool() const { return list_ != nullptr; }
  void reset() {
    if (list_) list_->remove(handle_);
    list_ = nullptr;
  }

 private:
  detail::subscriber_list* list_ = nullptr;
  uint32_t handle_ = 0;
};

// The subscriptions a system keeps for its life.
class subscriptions {
 public:
  // False (the refusal is logged where it happened) for an empty subscription.
  bool add(subscription s) {
    if (!s) return false;
    held_.push_back(std::move(s));
    return true;
  }
  std::size_t size() const { return held_.size(); }
  void clear() { held_.clear(); }

 private:
  std::vector<subscription> held_;
};

// A member handler: subscribe<&Sys::on_kill>(this, fish_killed::observe).
template <auto Method, class Owner>
[[nodiscard]] subscription subscribe(Owner* owner, int order = 0) {
  using E = typename detail::member_payload<decltype(Method)>::type;
  detail::bridge<E>();
  detail::subscriber_list& list = detail::list_of<E>();
  const detail::thunk call = [](void* o, void* p) { (static_cast<Owner*>(o)->*Method)(*static_cast<E*>(p)); };
  return subscription(&list, list.add(owner, call, order));
}

// A free handler; the handler itself is its owner.
template <class E>
[[nodiscard]] subscription subscribe(void (*handler)(E&), int order = 0) {
  detail::bridge<E>();
  detail::subscriber_list& list = detail::list_of<E>();
  const detail::thunk call = [](void* o, void* p) { reinterpret_cast<void (*)(E&)>(o)(*static_cast<E*>(p)); };
  return subscription(&list, list.add(reinterpret_cast<void*>(handler), call, order));
}

// Fires the event: at the host edge first, then to the typed subscribers (for an event the
// host fires too, through the host's manager).
template <class E>
void fire(E& event) {
  if constexpr (detail::at_host_edge<E>::value) event.to_host();
  if constexpr (!detail::host_fires<E>::value) detail::list_of<E>().dispatch(&event);
}
// Whether the event has typed subscribers (for an event the host fires too, those that its
// bridge reaches).
template <class E>
bool has_typed_subscribers() {
  return detail::list_of<E>().heard();
}
// The typed subscribers of an event the host fires; run by its bridge.
template <class E>
void dispatch_from_host(E& event) {
  detail::list_of<E>().dispatch(&event);
}
template <class E>
void fire(E&& event) {
  fire(event);
}

}  // namespace play
