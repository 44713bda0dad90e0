// A feature's declaration: everything a systems/<feature>/ folder brings to the module, in
// one place (<feature>_feature.cpp), read by the engine's feature list (feature_list.h)
// and its start-up (module_startup.h): its server-wide and per-player systems, its packet
// lines, the event ids it registers, its tables, its collections and their game-database
// indexes, and its registration hook, which subscribes its events (and registers its room
// rules) once the host's event manager is set. Declarations are constant data; host's calling thread only.
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <span>
#include <string>

#include "sshare/db/db_index.h"
#include "sshare/module/game_sys_base.h"

class CEventManager;
struct packet_line;
namespace fish_space {
class FishPlayerProxyBase;
class item_owner;
}

// A handler family's packet lines (proc/packet_lists.h names the same type).
using packet_list = std::span<const packet_line> (*)();

// Creates one system: a new object for a server-wide system, one from its pool for a
// per-player one.
using system_maker = boost::shared_ptr<game_sys_base> (*)();

template <class T>
boost::shared_ptr<game_sys_base> make_global_system() {
  return boost::make_shared<T>();
}
template <class T>
boost::shared_ptr<game_sys_base> make_player_system() {
  return T::create();
}

// One system of a feature: its class name, its type id (the class's static sys_type, read
// without creating the system), its maker and, for a per-player system that keeps its
// place among the player's own, its place in the per-player creation order (1 first; 0:
// after the placed ones, in feature-list order).
struct system_line {
  const char* name;
  uint16_t (*type)();
  system_maker make;
  int place = 0;
};
#define BRINE_GLOBAL_SYSTEM(T) system_line{#T, &T::sys_type, &make_global_system<T>}
#define BRINE_PLAYER_SYSTEM(T) system_line{#T, &T::sys_type, &make_player_system<T>}
#define BRINE_PLAYER_SYSTEM_AT(T, place) system_line{#T, &T::sys_type, &make_player_system<T>, place}

// An event id the module registers with the host's event manager, with its payload's name.
struct event_type {
  int id;
  const char* name;
};

// A mode kind whose proxy a feature brings (FishPlayerProxyBase::createProxy's kind): its
// maker, given the record's collection, and the flags the proxy gets.
struct mode_line {
  unsigned kind;
  boost::shared_ptr<fish_space::FishPlayerProxyBase> (*make)(const std::string& collection);
  bool allow_alms;
  bool can_lower_rate;
};

// What receiving an item of one id does first for a feature (logic_player::add_to_bag,
// after the core's own effects and before the item's category): the receipt goes on,
// unless the item keeps out of the bag (the effect is all the receipt does).
struct item_effect_line {
  int32_t item_id;
  void (*apply)(fish_space::item_owner& player, int64_t count, int32_t reason);
  bool keeps_out_of_bag = false;
};

// What receiving an item of one M_ItemCFG "ItemCategory" does for a feature in place of
// the bag (logic_player::add_to_bag, asked before the core's categories).
struct category_effect_line {
  int32_t category;
  void (*apply)(fish_space::item_owner& player, int32_t item_id, int64_t count, int32_t reason);
};

// An item that a player gives back on entering the lobby (logic_player's tidy on entry)
// while its feature's `taken_back` says so.
struct entry_item_line {
  int32_t item_id;
  bool (*taken_back)();
};

// What a feature's registration hook reaches.
struct feature_setup {
  CEventManager* events = nullptr;  // the host's event manager, set before any hook runs
};

struct feature {
  // Its folder: systems/<name>/ (the per-player set's: player/).
  const char* name = "";
  // Its server-wide and per-player systems, each in creation order.
  std::span<const system_line> global_systems = {};
  std::span<const system_line> player_systems = {};
  // Its handler family's lines (a BRINE_PACKET_LIST in its folder); null: none.
  packet_list packets = nullptr;
  // The event ids it registers.
  std::span<const event_type> events = {};
  // Its tables, by their names in tables/table_list.
  std::span<const char* const> tables = {};
  // Its collections in the game, log and configuration databases.
  std::span<const std::string* const> collections = {};
  // The indexes of its game-database collections, in creation order; db_game creates them
  // after the core's at start-up (feature_game_db_indexes).
  std::span<const db_index_spec> indexes = {};
  // The mode kinds whose proxies it brings.
  std::span<const mode_line> modes = {};
  // What receiving the items it counts does first, one line per item id.
  std::span<const item_effect_line> item_effects = {};
  // What receiving the items of its categories does in place of the bag, one line per
  // category.
  std::span<const category_effect_line> category_effects = {};
  // The items its players give back on entering the lobby while it says so.
  std::span<const entry_item_line> entry_items = {};
  // Its registration hook: its event subscriptions (and room rules); null: none.
  void (*init)(const feature_setup& setup) = nullptr;
  // The play-event subscriptions of its per-player systems, made once for every player
  // by subscribe_player_systems (GlobalSysMgr::init, after the server-wide systems' init);
  // null: none.
  void (*subscribe_players)() = nullptr;
};

// Every feature of the module, in list order: the one list of engine/feature_list.cpp
// (BRINE_FEATURES), read where a part of the core gathers what the features bring.
std::span<const feature* const> module_features();
