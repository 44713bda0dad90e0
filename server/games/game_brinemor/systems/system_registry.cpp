/*
 * Makes the module's systems from tables of function pointers, each entry building one system as a
 * game_sys_base. global_systems and player_systems hand out the tables themselves, so whoever
 * takes a table runs the makers. create_player_systems walks the per-player table for one
 * registry: it registers each new system in list order and initialises them only when the whole
 * set is in. Play events take a separate path: subscribe_player_systems calls static functions of
 * the listening classes and needs no player or system object.
 */
#include "game_brinemor/systems/system_registry.h"

#include <boost/make_shared.hpp>

#include "game_brinemor/player/benefits_mgr.h"
#include "game_brinemor/player/dice_game_mgr.h"
#include "game_brinemor/player/drop_rate_mgr.h"
#include "game_brinemor/player/egg_treasure_mgr.h"
#include "game_brinemor/player/flood_dragon_fly_mgr.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/player/legendary_shop_mgr.h"
#include "game_brinemor/player/mysterious_shell_mgr.h"
#include "game_brinemor/player/player_lottery.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/player/red_envelope_mgr.h"
#include "game_brinemor/player/room_weight_mgr.h"
#include "game_brinemor/player/treasure_bowl_mgr.h"
#include "game_brinemor/player/turret_mgr.h"
#include "game_brinemor/systems/arena_match/arena_match_sys.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"
#include "game_brinemor/systems/chip_palace/chip_palace_sys.h"
#include "game_brinemor/systems/data/data_sys.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/systems/fish_drop/fish_drop_sys.h"
#include "game_brinemor/systems/fish_pump/fish_pump_sys.h"
#include "game_brinemor/systems/freedom_match/freedom_match_sys.h"
#include "game_brinemor/systems/game_rank/game_rank_sys.h"
#include "game_brinemor/systems/grand_prix/grand_prix_sys.h"
#include "game_brinemor/systems/high_grade/high_grade_sys.h"
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_sys.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_sys.h"
#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_sys.h"
#include "game_brinemor/systems/national_day_activity/national_day_activity_sys.h"
#include "game_brinemor/systems/operation_activity/operation_activity_sys.h"
#include "game_brinemor/systems/qualifying/qualifying_sys.h"
#include "game_brinemor/systems/rank_robot/rank_robot_sys.h"
#include "game_brinemor/systems/server_tool/server_tool_sys.h"
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_treasure_hunt_sys.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_sys.h"
#include "game_brinemor/systems/torpedo/torpedo_sys.h"
#include "game_brinemor/systems/torpedo_activity/torpedo_activity_sys.h"

namespace {

// Each instantiation is a plain function with the signature of system_maker, which is what lets
// systems of unrelated classes sit in one constant table; the shared_ptr converts to the base
// class on return.
template <class T>
boost::shared_ptr<game_sys_base> make_global() {
  // make_shared passes no arguments, so a server-wide system has to be default-constructible and
  // take what else it needs in init.
  return boost::make_shared<T>();
}

// Per-player systems come from their class's pool.
template <class T>
boost::shared_ptr<game_sys_base> make_pooled() {
  // The class has to offer a static create whose result converts to a shared_ptr of game_sys_base.
  return T::create();
}

// Creation order; hooks run in type-id order regardless.
const system_maker kGlobalSystems[] = {
    make_global<fish_medium_grade::MediumGradeSys>,
    make_global<fish_high_grade::HighGradeSys>,
    make_global<fish_armedshark_grade::ArmedSharkGradeSys>,
    make_global<fish_legendaryfish_grade::LegendaryFishGradeSys>,
    make_global<fish_dragon_grade::DragonGradeSys>,
    make_global<fish_mythical_grade::MythicalGradeSys>,
    make_global<fish_ticket_grade::TicketGradeSys>,
    make_global<QualifyingSys>,
    make_global<FishPumpSys>,
    make_global<TorpedoSys>,
    make_global<DataSys>,
    make_global<ChipPalaceSys>,
    make_global<TorpedoActivitySys>,
    make_global<SouthSeaTreasureHuntSys>,
    make_global<NationalDayActivitySys>,
    make_global<KillCrabActivitySys>,
    make_global<GameRankSys>,
    make_global<LuckyLotterySys>,
    make_global<GrandPrixSys>,
    make_global<FishDropSys>,
    make_global<RankRobotSys>,
    make_global<OperationActivitySys>,
    make_global<ArenaMatchSys>,
    make_global<FreedomMatchSys>,
    make_global<ServerToolSys>,
};

// The order here is the registration order in create_player_systems. A class without a line here
// is not made for a player by that function, even when it stands in kPlayerSubscribers.
const system_maker kPlayerSystems[] = {
    make_pooled<PlayerStatMgr>,
    make_pooled<DropRateMgr>,
    make_pooled<BenefitsMgr>,
    make_pooled<KillAndSendScoreMgr>,
    make_pooled<PlayerLottery>,
    make_pooled<RedEnvelopeMgr>,
    make_pooled<MysteriousShellMgr>,
    make_pooled<DiceGameMgr>,
    make_pooled<EggTreasureMgr>,
    make_pooled<LegendaryShopMgr>,
    make_pooled<TreasureBowlMgr>,
    make_pooled<FloodDragonFlyMgr>,
    make_pooled<fish_space::TurretMgr>,
    make_pooled<RoomWeightMgr>,
};

// The per-player systems that listen to play events, one line each.
using play_subscriber = void (*)();
// These functions take no object, so a subscription belongs to the class and not to one player.
// Listing a class here does not create it: a new listening system needs this line and one in
// kPlayerSystems.
const play_subscriber kPlayerSubscribers[] = {
    PlayerStatMgr::subscribe_play_events,
    MysteriousShellMgr::subscribe_play_events,
    DiceGameMgr::subscribe_play_events,
    EggTreasureMgr::subscribe_play_events,
};

}  // namespace

// The span views a constant array of static lifetime, so it may be kept for the whole run and
// copies nothing.
std::span<const system_maker> global_systems() { return kGlobalSystems; }

// Gives the makers, not live systems; create_player_systems walks the same array.
std::span<const system_maker> player_systems() { return kPlayerSystems; }

// No flag remembers an earlier run, so a second call would run each subscribe function again; the
// caller keeps it to one.
void subscribe_player_systems() {
  for (play_subscriber subscribe : kPlayerSubscribers) subscribe();
}

// Works in two phases, and the second depends on the first being finished.
void create_player_systems(game_sys_mgr& registry) {
  // Registering all systems before init_all_sys means that the first init already runs with the
  // player's complete set in the registry.
  for (system_maker make : kPlayerSystems) registry.regedit_sys(make());
  registry.init_all_sys();
}
