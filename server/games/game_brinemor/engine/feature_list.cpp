/*
 * Holds the module's one list of features and the checks that run over it. The list macro is
 * expanded twice, once to declare each feature's function and once to collect the addresses of
 * what those functions return, and module_features hands out that array in list order.
 * check_feature_list walks the core's ids and then the features, passing ids to a claim set for
 * their kind, so that a clash names both owners. The claim sets append to one shared fault vector,
 * which keeps the faults in walking order.
 */
#include "game_brinemor/engine/feature_list.h"

#include <map>
#include <set>

#include "game_brinemor/engine/module_startup.h"
#include "game_brinemor/proc/packet_lists.h"
#include "game_brinemor/tables/load_order.h"
#include "game_brinemor/tables/table_list.h"

// One line per feature, in the creation order of the server-wide systems. A line names
// the declaration <name>_feature() of the feature's folder (<name>_feature.cpp).
#define BRINE_FEATURES(FEATURE)  \
  FEATURE(player)                \
  FEATURE(mini_games)            \
  FEATURE(medium_grade)          \
  FEATURE(high_grade)            \
  FEATURE(armedshark_grade)      \
  FEATURE(legendaryfish_grade)   \
  FEATURE(dragon_grade)          \
  FEATURE(mythical_grade)        \
  FEATURE(ticket_grade)          \
  FEATURE(qualifying)            \
  FEATURE(fish_pump)             \
  FEATURE(torpedo)               \
  FEATURE(data)                  \
  FEATURE(chip_palace)           \
  FEATURE(torpedo_activity)      \
  FEATURE(south_sea_treasure_hunt) \
  FEATURE(national_day_activity) \
  FEATURE(kill_crab_activity)    \
  FEATURE(game_rank)             \
  FEATURE(lucky_lottery)         \
  FEATURE(grand_prix)            \
  FEATURE(fish_drop)             \
  FEATURE(rank_robot)            \
  FEATURE(operation_activity)    \
  FEATURE(arena_match)           \
  FEATURE(freedom_match)         \
  FEATURE(server_tool)           \
  FEATURE(red_envelope)          \
  FEATURE(player_quests)         \
  FEATURE(activity_events)

// FEATURE(torpedo), for example, declares torpedo_feature() here; a list line whose function is
// defined nowhere ends in a link error.
#define BRINE_DECLARE_FEATURE(name) const feature& name##_feature();
BRINE_FEATURES(BRINE_DECLARE_FEATURE)
#undef BRINE_DECLARE_FEATURE

std::span<const feature* const> module_features() {
#define BRINE_LIST_FEATURE(name) &name##_feature(),
  // Filled on the first call. Only addresses are stored, so each declaration function must return
  // an object that outlives the array; the span handed out stays valid because the array is
  // static.
  static const feature* const features[] = {BRINE_FEATURES(BRINE_LIST_FEATURE)};
#undef BRINE_LIST_FEATURE
  return features;
}

std::string feature_fault::text() const {
  // Indexed by kind_t, so the order must follow the enum. "table" stands twice because
  // duplicate_table and unknown_table each take a slot.
  static const char* const kWhat[] = {"packet id", "system type id", "event id", "table",
                                      "table", "collection", "feature name", "creation place", "item effect of item"};
  // An unknown table has a single owner, kept in second, so the two-owner sentence below does not
  // fit it.
  if (kind == unknown_table) return second + ": table " + id + " is not in the table list and the load order";
  return std::string(kWhat[kind]) + " " + id + ": declared by " + first + " and again by " + second;
}

namespace {

// The ids of one kind seen so far, each with the owner that declared it first.
class id_claims {
 public:
  id_claims(feature_fault::kind_t kind, std::vector<feature_fault>& faults) : kind_(kind), faults_(faults) {}
  void claim(const std::string& id, const std::string& owner) {
    // emplace leaves an existing entry alone, so the first owner stays on record. If A, B and C
    // all claim id 7, the faults are A with B and A with C.
    const auto [at, fresh] = owners_.emplace(id, owner);
    if (!fresh) faults_.push_back(feature_fault{kind_, id, at->second, owner});
  }

 private:
  feature_fault::kind_t kind_;
  std::vector<feature_fault>& faults_;
  std::map<std::string, std::string> owners_;
};

void claim_packets(id_claims& packets, packet_lines lines, const std::string& owner) {
  for (const packet_line& line : lines) {
    packets.claim(std::to_string(line.packet_id), owner + " (" + line.message + ")");
  }
}

// The names are collected once from the load-order macro: a table entry inserts its name as text,
// while a step entry expands to nothing.
const std::set<std::string>& load_order_tables() {
  static const std::set<std::string> names = [] {
    std::set<std::string> found;
#define BRINE_ORDER_TABLE(Name) found.insert(#Name);
#define BRINE_ORDER_STEP(step)
    BRINE_TABLE_LOAD_ORDER(BRINE_ORDER_TABLE, BRINE_ORDER_STEP)
#undef BRINE_ORDER_TABLE
#undef BRINE_ORDER_STEP
    return found;
  }();
  return names;
}

}  // namespace

std::vector<feature_fault> check_feature_list(std::span<const feature* const> features) {
  std::vector<feature_fault> faults;
  id_claims packets(feature_fault::duplicate_packet, faults);
  id_claims systems(feature_fault::duplicate_system, faults);
  id_claims events(feature_fault::duplicate_event, faults);
  id_claims tables(feature_fault::duplicate_table, faults);
  id_claims collections(feature_fault::duplicate_collection, faults);
  id_claims names(feature_fault::duplicate_name, faults);
  id_claims places(feature_fault::duplicate_place, faults);
  id_claims item_effects(feature_fault::duplicate_item_effect, faults);
  const std::string core = "core";
  // The core claims first, so a feature that reuses a core id is reported as the second owner.
  for (packet_list list : module_packet_lists()) claim_packets(packets, list(), core);
  for (const event_type& type : module_event_types()) events.claim(std::to_string(type.id), core);
  for (const feature* f : features) {
    const std::string owner = f->name;
    names.claim(owner, owner);
    for (auto set : {f->global_systems, f->player_systems}) {
      for (const system_line& line : set) systems.claim(std::to_string(line.type()), owner + " (" + line.name + ")");
    }
    for (const system_line& line : f->player_systems) {
      // Zero means no place was asked for, so lines without a place cannot clash with each other.
      if (line.place > 0) places.claim(std::to_string(line.place), owner + " (" + line.name + ")");
    }
    for (const item_effect_line& line : f->item_effects) item_effects.claim(std::to_string(line.item_id), owner);
    for (const category_effect_line& line : f->category_effects) {
      // The prefix keeps categories apart from item ids in the shared claim set: category 5 is
      // claimed as "category 5" and does not clash with item 5.
      item_effects.claim("category " + std::to_string(line.category), owner);
    }
    // packets may be null, for a feature that has no packet lines.
    if (f->packets) claim_packets(packets, f->packets(), owner);
    for (const event_type& type : f->events) events.claim(std::to_string(type.id), owner);
    for (const char* table : f->tables) {
      // A table found in only one of the two lists is still a fault. The name is claimed below
      // either way, so an unknown table declared by two features gives two unknown faults and one
      // duplicate.
      if (!find_table(table) || !load_order_tables().count(table)) {
        faults.push_back(feature_fault{feature_fault::unknown_table, table, std::string(), owner});
      }
      tables.claim(table, owner);
    }
    for (const std::string* collection : f->collections) collections.claim(*collection, owner);
  }
  return faults;
}

std::vector<db_index_spec> feature_game_db_indexes(std::span<const feature* const> features) {
  std::vector<db_index_spec> indexes;
  for (const feature* f : features) indexes.insert(indexes.end(), f->indexes.begin(), f->indexes.end());
  return indexes;
}
