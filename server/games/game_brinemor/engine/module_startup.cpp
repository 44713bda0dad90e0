/*
 * Runs the module's start-up phases by walking two lists: the feature list for packets, event ids
 * and hooks, and the macro-built load order for tables. Packet filing and event registration each
 * sit behind their own once flag, while the feature hooks and the table load have none and run
 * again on each call. Tables and derived steps share one sequence, so a step can read what the
 * entries before it loaded.
 */
#include "game_brinemor/engine/module_startup.h"

#include <boost/make_shared.hpp>
#include <boost/thread/once.hpp>

#include <vector>

#include "common/fish/routemgr.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/hit/hit_alg_mgr.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/odds/odds_hit_rules.h"
#include "game_brinemor/odds/pool_control.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/proc/packet_lists.h"
#include "game_brinemor/spawn/normal_out_fish.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_fieldparameter.h"
#include "game_brinemor/tables/load_order.h"
#include "game_brinemor/tables/table_list.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/xml_table.h"

namespace {

// The module's own events: the lines of the play event list that the module registers.
const std::vector<event_type>& core_event_types() {
  // Built on the first call and kept for the life of the module, so the span that
  // module_event_types returns stays valid.
  static const std::vector<event_type> types = [] {
    std::vector<event_type> out;
    for (const play::event_line& line : play::kEventLines) {
      if (line.at == play::edge::module) out.push_back({line.id, line.name});
    }
    return out;
  }();
  return types;
}

boost::once_flag g_event_types_once = BOOST_ONCE_INIT;
boost::once_flag g_packets_once = BOOST_ONCE_INIT;

// The derived steps of the table load: load_<step> for each STEP of tables/load_order.h.
void load_route_table(logic_lobby&) { (void)fish_space::RouteMgr::getInstance()->init(); }

void load_out_fish_params(logic_lobby&) {
  initOutFishParams();
  fish_space::normal_out_fish::check_item_params();
}

void load_lucky_draw_index(logic_lobby& lobby) { lobby.build_lucky_draw_index(); }

// The numeric-balance settings have no owner in the module: the step does nothing.
void load_balance_config(logic_lobby&) {}

// Reads the Fish_FieldParameter table, so the load order must place that table ahead of this step.
void load_field_params(logic_lobby&) {
  odds::pool_params::instance().load(*Fish_FieldParameter::instance());
  odds::plug_room_pool_ctrl();
  fish_space::HitAlgMgr& hit = fish_space::HitAlgMgr::instance();
  (void)hit.loadFieldParams();
  hit.set_odds_rules(boost::make_shared<odds::odds_hit_rules>());
}

void load_inside_ids(logic_lobby& lobby) { lobby.build_inside_ids(); }

}  // namespace

void register_module_packets() {
  boost::call_once(g_packets_once, [] {
    packet_manager& registry = *packet_manager::get_instance();
    for (packet_list list : module_packet_lists()) regedit_packet_lines(list(), registry);
    regedit_feature_packets(module_features(), registry);
    (void)fill_packet_registry(registry);
  });
  // Outside the packet flag: regedit_event_types has its own, and the feature hooks run on each
  // call so that they reach the event manager set now.
  regedit_event_types();
  regedit_activity_events();
}

void load_module_tables(logic_lobby& lobby) {
  struct load_step {
    const char* table;
    void (*step)(logic_lobby&);
  };
// Each entry fills one member and leaves the other null: a table gives its name as text, a step
// the address of its load_ function. The loop tells them apart by the null step.
#define BRINE_LOAD_TABLE(Name) {#Name, nullptr},
#define BRINE_LOAD_STEP(step) {nullptr, &load_##step},
  static constexpr load_step kLoadOrder[] = {BRINE_TABLE_LOAD_ORDER(BRINE_LOAD_TABLE, BRINE_LOAD_STEP)};
#undef BRINE_LOAD_TABLE
#undef BRINE_LOAD_STEP
  for (const load_step& s : kLoadOrder) {
    if (s.step) {
      s.step(lobby);
    } else if (const table_entry* table = find_table(s.table)) {
      (void)table->load();
    } else {
      // A name that find_table does not know is reported and skipped; the entries after it still
      // load.
      xml_table::reportMissingRow("table list", s.table);
    }
  }
}

void regedit_feature_packets(std::span<const feature* const> features, enable_object_factory& registry) {
  for (const feature* f : features) {
    if (f->packets) regedit_packet_lines(f->packets(), registry);
  }
}

std::span<const event_type> module_event_types() { return core_event_types(); }

void regedit_event_types() {
  boost::call_once(g_event_types_once, [] {
    play::register_events();
    for (const feature* f : module_features()) {
      for (const event_type& type : f->events) (void)registerEvent(type.id, type.name);
    }
  });
}

void regedit_activity_events() {
  run_feature_inits(module_features(), feature_setup{getEventManager()});
}

void run_feature_inits(std::span<const feature* const> features, const feature_setup& setup) {
  for (const feature* f : features) {
    if (f->init) f->init(setup);
  }
}
